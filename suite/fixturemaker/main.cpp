// vexafixture.exe: writes the product information files for tests and demos.
//
//   vexafixture scanchk OUT [--company C] [--product P] [--major N] [--minor N]
//   vexafixture msiconf OUT --major N --minor N
//
// scanchk: company and product tags (defaults "Corvane Technologies" and
// "Norvale", 8-bit text of at most 511 bytes in the system code page),
// version numbers 0 to 65535 (default 0). msiconf: version numbers 0 to 255.
// Exit code 0 written, 1 bad usage, 2 the file could not be written.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "product_fixture_files.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

struct Options {
  std::wstring company = L"Corvane Technologies";
  std::wstring product = L"Norvale";
  long major = -1;
  long minor = -1;
};

int Usage() {
  std::fputws(
      L"usage: vexafixture scanchk OUT [--company C] [--product P] [--major N] [--minor N]\n"
      L"       vexafixture msiconf OUT --major N --minor N\n",
      stderr);
  return kExitUsage;
}

bool ParseNumber(const wchar_t* text, long maximum, long* value) {
  if (text == nullptr || *text == L'\0') return false;
  wchar_t* end = nullptr;
  unsigned long number = std::wcstoul(text, &end, 10);
  if (*end != L'\0' || text[0] == L'-' || text[0] == L'+' ||
      number > static_cast<unsigned long>(maximum)) {
    return false;
  }
  *value = static_cast<long>(number);
  return true;
}

bool ParseOptions(int argc, wchar_t** argv, long maximum, Options* options) {
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    const std::wstring name = argv[i];
    const wchar_t* value = argv[i + 1];
    if (name == L"--company") {
      options->company = value;
    } else if (name == L"--product") {
      options->product = value;
    } else if (name == L"--major") {
      if (!ParseNumber(value, maximum, &options->major)) return false;
    } else if (name == L"--minor") {
      if (!ParseNumber(value, maximum, &options->minor)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Text in the system code page; false when a character has no equivalent.
bool ToAnsi(const std::wstring& text, std::string* ansi) {
  ansi->clear();
  if (text.empty()) return true;
  BOOL lossy = FALSE;
  int size = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, &lossy);
  if (size <= 0 || lossy) return false;
  std::vector<char> buffer(size);
  if (::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer.data(), size, nullptr, &lossy) <=
          0 ||
      lossy) {
    return false;
  }
  ansi->assign(buffer.data());
  return true;
}

int Write(const wchar_t* path, const std::vector<unsigned char>& bytes) {
  if (!product_fixture::WriteFixtureFile(path, bytes)) {
    std::fwprintf(stderr, L"cannot write %ls (error %lu)\n", path, ::GetLastError());
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return Usage();
  const std::wstring kind = argv[1];
  const wchar_t* out = argv[2];
  Options options;

  if (kind == L"scanchk") {
    if (!ParseOptions(argc, argv, 65535, &options)) return Usage();
    std::string company;
    std::string product;
    if (!ToAnsi(options.company, &company) || !ToAnsi(options.product, &product) ||
        company.size() >= product_fixture::kScanchkTagSize ||
        product.size() >= product_fixture::kScanchkTagSize) {
      std::fputws(L"a tag does not fit (at most 511 bytes of the system code page)\n", stderr);
      return kExitUsage;
    }
    WORD major = static_cast<WORD>(options.major < 0 ? 0 : options.major);
    WORD minor = static_cast<WORD>(options.minor < 0 ? 0 : options.minor);
    return Write(out, product_fixture::MakeScanchk(company, product, major, minor));
  }
  if (kind == L"msiconf") {
    if (!ParseOptions(argc, argv, 255, &options) || options.major < 0 || options.minor < 0 ||
        options.company != Options().company || options.product != Options().product) {
      return Usage();
    }
    return Write(out, product_fixture::MakeMsiconf(static_cast<BYTE>(options.major),
                                                   static_cast<BYTE>(options.minor)));
  }
  return Usage();
}
