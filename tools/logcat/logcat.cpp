// vexalogcat LOGFILE [LOGFILE...]
// Prints the program's UTF-16LE log files as UTF-8 text on standard output,
// so that they can be read and searched with the usual text tools.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <vector>

namespace {

bool PrintFile(const wchar_t* path) {
  FILE* file = _wfopen(path, L"rb");
  if (file == nullptr) {
    std::fputs("vexalogcat: cannot open a log file\n", stderr);
    return false;
  }
  std::vector<wchar_t> text;
  wchar_t block[4096];
  size_t count = 0;
  while ((count = std::fread(block, sizeof(wchar_t), 4096, file)) > 0) {
    text.insert(text.end(), block, block + count);
  }
  std::fclose(file);
  size_t start = (!text.empty() && text[0] == 0xFEFF) ? 1 : 0;
  if (text.size() <= start) return true;
  int wideLength = static_cast<int>(text.size() - start);
  int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data() + start, wideLength, nullptr, 0,
                                    nullptr, nullptr);
  std::vector<char> utf8(static_cast<size_t>(bytes) + 1);
  ::WideCharToMultiByte(CP_UTF8, 0, text.data() + start, wideLength, utf8.data(), bytes, nullptr,
                        nullptr);
  std::fwrite(utf8.data(), 1, static_cast<size_t>(bytes), stdout);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: vexalogcat LOGFILE [LOGFILE...]\n", stderr);
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);
  bool ok = true;
  for (int i = 1; i < argc; ++i) ok = PrintFile(argv[i]) && ok;
  return ok ? 0 : 1;
}
