// Stand-in for every program of the suite that the downloader starts. Copied
// under the name of the program it stands for, it appends a record of how it
// was started to "<own file name>.record" beside itself, sleeps for the
// milliseconds in "<own file name>.sleep", writes an installation result file
// when "<own file name>.ecd" or "<own file name>.inststs" asks for one, and
// exits with the next code of the list in "<own file name>.exitcodes" (one
// per start) or else the code in "<own file name>.exitcode" (0 without it).
// With "<own file name>.tryopen" it first tries to open the file named there
// for writing and records what happened. See docs/testdouble.md.
#include <windows.h>

#include "../common/record_file.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
  return out;
}

std::wstring OwnPath() {
  std::wstring path(32768, L'\0');
  DWORD length = ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  path.resize(length < path.size() ? length : 0);
  return path;
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring CurrentFolder() {
  wchar_t folder[MAX_PATH * 4] = {};
  DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 4, folder);
  return length > 0 && length < MAX_PATH * 4 ? std::wstring(folder) : std::wstring();
}

std::wstring Variable(const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value) : std::wstring();
}

std::wstring Number(unsigned long value) {
  wchar_t text[16] = {};
  _ultow(value, text, 10);  // present in every Windows C runtime
  return text;
}

// Reads the first number in a small text file; false when the file is absent
// or holds no number. Accepts decimal and 0x-prefixed hexadecimal.
bool ReadNumberFile(const std::wstring& path, unsigned long* value) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char text[64] = {};
  DWORD read = 0;
  BOOL ok = ::ReadFile(file, text, sizeof text - 1, &read, nullptr);
  ::CloseHandle(file);
  if (!ok) return false;
  text[read] = '\0';
  char* end = nullptr;
  *value = std::strtoul(text, &end, 0);
  return end != text;
}

// The bytes of a small file; false when it cannot be opened.
bool ReadSmallFile(const std::wstring& path, std::string* bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char chunk[4096];
  DWORD read = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) {
    bytes->append(chunk, read);
  }
  ::CloseHandle(file);
  return true;
}

bool IsListSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

// Takes the first number of the exit-code list at path and writes the rest
// back, so that each start uses the next one. False when the file is absent
// or holds no more numbers. Copies started at once take turns: a file in use
// is tried again for up to two seconds.
bool TakeNextExitCode(const std::wstring& path, unsigned long* value) {
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100; ++attempt) {
    file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION) break;
    ::Sleep(20);
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  char text[4096] = {};
  DWORD read = 0;
  bool taken = false;
  if (::ReadFile(file, text, sizeof text - 1, &read, nullptr)) {
    text[read] = '\0';
    const char* start = text;
    while (*start != '\0' && IsListSeparator(*start)) ++start;
    char* end = nullptr;
    unsigned long number = std::strtoul(start, &end, 0);
    if (end != start) {
      *value = number;
      taken = true;
      const DWORD rest = static_cast<DWORD>(read - (end - text));
      DWORD written = 0;
      ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
      ::WriteFile(file, end, rest, &written, nullptr);
      ::SetEndOfFile(file);
    }
  }
  ::CloseHandle(file);
  return taken;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
  return out;
}

// The folder the installation result goes to: the one named in
// "<own path>.resultdir", else the client agent folder that the agent
// registers (App Paths "VEXASRVC.EXE", value "Path", 32-bit view).
std::wstring ResultFolder(const std::wstring& self) {
  std::string named;
  std::wstring folder;
  if (ReadSmallFile(self + L".resultdir", &named)) {
    while (!named.empty() && (named.back() == '\r' || named.back() == '\n')) named.pop_back();
    folder = Wide(named);
  } else {
    wchar_t value[1024] = {};
    DWORD bytes = sizeof value - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE,
                       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VEXASRVC.EXE",
                       L"Path", RRF_RT_REG_SZ, nullptr, value, &bytes) == ERROR_SUCCESS) {
      folder = value;
    }
  }
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// The file named in "<own path>.tryopen" (UTF-8, a trailing line break
// ignored) opened for writing, sharing everything, and closed again: "0", or
// the Win32 error of the open (32 while another process holds the file
// against writes). Empty when there is no such file.
std::wstring TryOpenForWriting(const std::wstring& self) {
  std::string named;
  if (!ReadSmallFile(self + L".tryopen", &named)) return std::wstring();
  while (!named.empty() && (named.back() == '\r' || named.back() == '\n')) named.pop_back();
  HANDLE file = ::CreateFileW(Wide(named).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Number(::GetLastError());
  ::CloseHandle(file);
  return L"0";
}

// Like the product's installer, leaves its result in "INSTSTS.JSON":
// "<own path>.inststs" copied byte for byte, else {"ecd":<text of
// "<own path>.ecd">}. Nothing when neither file exists.
void WriteInstallationResult(const std::wstring& self) {
  std::string document;
  if (!ReadSmallFile(self + L".inststs", &document)) {
    std::string code;
    if (!ReadSmallFile(self + L".ecd", &code)) return;
    document = "{\"ecd\":" + code + "}";
  }
  std::wstring folder = ResultFolder(self);
  if (folder.empty()) return;
  HANDLE file = ::CreateFileW((folder + L"INSTSTS.JSON").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, document.data(), static_cast<DWORD>(document.size()), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring self = OwnPath();

  STARTUPINFOW startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  ::GetStartupInfoW(&startup);

  DWORD session = 0xFFFFFFFF;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);

  std::wstring record = L"[start]\r\n";
  record += L"commandline=" + std::wstring(::GetCommandLineW()) + L"\r\n";
  record += L"path=" + self + L"\r\n";
  record += L"folder=" + FolderOf(self) + L"\r\n";
  record += L"currentdir=" + CurrentFolder() + L"\r\n";
  record += L"session=" + Number(session) + L"\r\n";
  record += L"useshowwindow=" + Number((startup.dwFlags & STARTF_USESHOWWINDOW) ? 1 : 0) + L"\r\n";
  record += L"showwindow=" + Number(startup.wShowWindow) + L"\r\n";
  record += L"desktop=" + std::wstring(startup.lpDesktop ? startup.lpDesktop : L"") + L"\r\n";
  record += L"mark=" + Variable(L"TESTDOUBLE_MARK") + L"\r\n";
  record += L"pid=" + Number(::GetCurrentProcessId()) + L"\r\n";
  const std::wstring tried = TryOpenForWriting(self);
  if (!tried.empty()) record += L"tryopen=" + tried + L"\r\n";
  // Several copies may start at once: the record file is retried while in use.
  AppendToRecordFile(self + L".record", Utf8(record));

  unsigned long value = 0;
  if (ReadNumberFile(self + L".sleep", &value)) ::Sleep(value);
  WriteInstallationResult(self);
  unsigned long exitCode = 0;
  if (!TakeNextExitCode(self + L".exitcodes", &exitCode)) {
    ReadNumberFile(self + L".exitcode", &exitCode);
  }
  return static_cast<int>(exitCode);
}
