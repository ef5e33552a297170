// vexareboot: marks the computer for a restart and asks whether one is
// pending, as the program does, from the program folder it is copied into;
// for the scenario tests of the restart round trip.
//   vexareboot put CODE            PutRebootRequired(CODE); exit 0 on success, 1 on failure
//   vexareboot check               IsRebootRequired(); exit 10 pending, 11 not pending
//   vexareboot pending             prints the pending file-rename list, one string a
//                                  line (UTF-8); exit 3 when there is none
//   vexareboot save-pending FILE   saves the list (or its absence) to FILE, then removes it
//   vexareboot restore-pending FILE
//                                  puts the saved list back (or removes it)
// Nothing is ever restarted: the restart calls, the pause and the service
// stop are written to "vexareboot.restarts" in the program folder instead.
// Wine enumerates no sessions, so the driver reports its own session as the
// active console for the message program.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/module_path.h"
#include "process/session/user_session_api.h"
#include "support/own_session.h"
#include "reboot/pending_rename.h"
#include "reboot/reboot_marking.h"
#include "reboot/reboot_required.h"
#include "reboot/reboot_system.h"
#include "run/log/log_startup.h"

namespace {

void AppendRestartRecord(const std::wstring& line) {
  wchar_t folder[MAX_PATH] = {};
  if (!GetModuleFolder(folder, MAX_PATH)) return;
  FILE* file = _wfopen((std::wstring(folder) + L"vexareboot.restarts").c_str(), L"ab");
  if (file == nullptr) return;
  std::fputws((line + L"\r\n").c_str(), file);
  std::fclose(file);
}

void RecordSleep(DWORD milliseconds) {
  AppendRestartRecord(L"sleep " + std::to_wstring(milliseconds));
}
BOOL RecordInitiate(LPWSTR, LPWSTR, DWORD, BOOL, BOOL) {
  AppendRestartRecord(L"InitiateSystemShutdown");
  return TRUE;
}
BOOL RecordShellExecute(LPCWSTR file, LPCWSTR verb, LPCWSTR parameters, int, DWORD,
                        DWORD* exitCode) {
  AppendRestartRecord(std::wstring(L"shell ") + file + L" " + verb + L" " + parameters);
  *exitCode = 0;
  return TRUE;
}
BOOL RecordStop() {
  AppendRestartRecord(L"stop service");
  return TRUE;
}

// The records the seams use; the caller puts them in force.
void FillSeams(RebootSystem* system, UserSessionApi* sessions) {
  *system = RealRebootSystem();
  system->sleep = RecordSleep;
  system->initiateSystemShutdown = RecordInitiate;
  system->shellExecute = RecordShellExecute;
  system->stopAgentService = RecordStop;
  *sessions = OwnSessionAsActive();
}

// The list's bytes; false when it is absent.
bool ReadPendingList(std::vector<BYTE>* bytes) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD size = 0;
  bool found = ::RegQueryValueExW(key, kPendingFileRenameValue, nullptr, nullptr, nullptr, &size) ==
               ERROR_SUCCESS;
  if (found) {
    bytes->assign(size, 0);
    found = ::RegQueryValueExW(key, kPendingFileRenameValue, nullptr, nullptr, bytes->data(),
                               &size) == ERROR_SUCCESS;
    bytes->resize(size);
  }
  ::RegCloseKey(key);
  return found;
}

bool WritePendingList(const std::vector<BYTE>* bytes) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  LONG status = bytes != nullptr
                    ? ::RegSetValueExW(key, kPendingFileRenameValue, 0, REG_MULTI_SZ, bytes->data(),
                                       static_cast<DWORD>(bytes->size()))
                    : ::RegDeleteValueW(key, kPendingFileRenameValue);
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS || (bytes == nullptr && status == ERROR_FILE_NOT_FOUND);
}

int PrintPending() {
  std::vector<BYTE> bytes;
  if (!ReadPendingList(&bytes)) return 3;
  bytes.resize(bytes.size() + 4, 0);
  const wchar_t* data = reinterpret_cast<const wchar_t*>(bytes.data());
  size_t chars = (bytes.size() - 4) / sizeof(wchar_t);
  if (chars > 0 && data[chars - 1] == L'\0') --chars;  // the list's closing terminator
  for (size_t start = 0; start < chars;) {
    const size_t length = std::wcslen(data + start);
    int size = ::WideCharToMultiByte(CP_UTF8, 0, data + start, static_cast<int>(length), nullptr, 0,
                                     nullptr, nullptr);
    std::string line(size, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, data + start, static_cast<int>(length), &line[0], size,
                          nullptr, nullptr);
    std::printf("%s\n", line.c_str());
    start += length + 1;
  }
  return 0;
}

// File: "1" and the list's bytes, or "0" for no list.
int SavePending(const wchar_t* path) {
  std::vector<BYTE> bytes;
  const bool found = ReadPendingList(&bytes);
  FILE* file = _wfopen(path, L"wb");
  if (file == nullptr) return 2;
  std::fputc(found ? '1' : '0', file);
  if (found && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  if (std::fclose(file) != 0) return 2;
  return WritePendingList(nullptr) ? 0 : 2;
}

int RestorePending(const wchar_t* path) {
  FILE* file = _wfopen(path, L"rb");
  if (file == nullptr) return 2;
  const int found = std::fgetc(file);
  std::vector<BYTE> bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<BYTE>(c));
  std::fclose(file);
  if (found != '0' && found != '1') return 2;
  return WritePendingList(found == '1' ? &bytes : nullptr) ? 0 : 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  InitializeLogging();
  RebootSystem system = {};
  UserSessionApi sessions = {};
  FillSeams(&system, &sessions);
  ScopedRebootSystemForTest systemSeam(&system);
  ScopedUserSessionApiForTest sessionSeam(&sessions);
  if (argc == 3 && std::wcscmp(argv[1], L"put") == 0) {
    return PutRebootRequired(std::wcstol(argv[2], nullptr, 10)) ? 0 : 1;
  }
  if (argc == 2 && std::wcscmp(argv[1], L"check") == 0) return IsRebootRequired() ? 10 : 11;
  if (argc == 2 && std::wcscmp(argv[1], L"pending") == 0) return PrintPending();
  if (argc == 3 && std::wcscmp(argv[1], L"save-pending") == 0) return SavePending(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"restore-pending") == 0) return RestorePending(argv[2]);
  std::fputs(
      "usage: vexareboot put CODE | check | pending | save-pending FILE | "
      "restore-pending FILE\n",
      stderr);
  return 2;
}
