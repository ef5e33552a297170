// Stand-ins for the downloads and launches of the relay and minor upgrades,
// and a recording wirenet.dll put in place of the program folder's library.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "agent/relay_minor/relay_minor_calls.h"
#include "support/signed_program.h"
#include "support/test_support.h"

namespace upgrade_test {

struct DownloadCall {
  std::wstring firstUrl;
  std::wstring secondUrl;  // "(none)" when no second URL was given
  std::wstring localPath;
};

struct BuildCall {
  std::wstring firstUrl;
  std::wstring secondUrl;
  BOOL clientAgent;
};

struct ExecCall {
  std::wstring path;
  std::wstring parameters;
  DWORD wait;
  DWORD timeout;
  // What opening the program for writing met at the moment of the start: 0,
  // or the Win32 error (32 while the code under test holds it).
  DWORD writeError;
};

struct ShellCall {
  std::wstring file;
  DWORD wait;
};

// What the stand-ins serve and answer, and what they were asked. One test at
// a time uses it (the unit tests of a program run one after another).
struct FakeSystem {
  std::map<std::wstring, std::string> files;  // full URL -> content
  std::vector<DownloadCall> downloads;

  // The relay build: the file name DownloadCVBuild reports, the bytes it
  // leaves under that name in the program folder (the signed test double),
  // its result and code, and what a test checks while the download runs.
  std::wstring buildName = L"rpsetup.exe";
  std::vector<unsigned char> buildBytes = signed_program::Bytes(signed_program::Program::kSigned);
  BOOL buildResult = TRUE;
  DWORD buildCode = 101;
  std::vector<BuildCall> builds;
  void (*duringBuild)() = nullptr;

  BOOL execResult = TRUE;
  std::vector<ExecCall> execs;
  BOOL shellResult = TRUE;
  DWORD shellError = ERROR_FILE_NOT_FOUND;
  std::vector<ShellCall> shells;
};

inline FakeSystem& Fake() {
  static FakeSystem fake;
  return fake;
}

inline BOOL FakeDownloadFile(const wchar_t* firstUrl, const wchar_t* secondUrl,
                             const wchar_t* localPath, DWORD* errorCode) {
  Fake().downloads.push_back({firstUrl, secondUrl != nullptr ? secondUrl : L"(none)", localPath});
  for (const wchar_t* url : {firstUrl, secondUrl}) {
    if (url == nullptr) continue;
    auto found = Fake().files.find(url);
    if (found != Fake().files.end()) {
      return testing_support::WriteText(localPath, found->second) ? TRUE : FALSE;
    }
  }
  *errorCode = 581;
  return FALSE;
}

inline BOOL FakeDownloadBuild(const wchar_t* firstUrl, const wchar_t* secondUrl,
                              wchar_t* buildFileName, BOOL clientAgent, DWORD* errorCode) {
  Fake().builds.push_back({firstUrl, secondUrl, clientAgent});
  if (Fake().duringBuild != nullptr) Fake().duringBuild();
  *errorCode = Fake().buildCode;
  if (Fake().buildResult) {
    wcscpy(buildFileName, Fake().buildName.c_str());
    // Only a plain name: a name with a path is the job's to refuse.
    if (Fake().buildName.find_first_of(L"\\/:") == std::wstring::npos) {
      testing_support::WriteBytes(testing_support::ProgramFolder() + Fake().buildName,
                                  Fake().buildBytes);
    }
  }
  return Fake().buildResult;
}

inline BOOL FakeExecFile(LPCWSTR path, WORD, DWORD wait, DWORD timeout, LPCWSTR parameters) {
  HANDLE writer =
      ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD writeError = writer == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  Fake().execs.push_back(
      {path, parameters != nullptr ? parameters : L"(none)", wait, timeout, writeError});
  return Fake().execResult;
}

inline BOOL FakeShellExecFile(LPCWSTR file, LPCWSTR, LPCWSTR, DWORD wait, BOOL, LPCWSTR,
                              DWORD* exitCode) {
  Fake().shells.push_back({file, wait});
  if (!Fake().shellResult) ::SetLastError(Fake().shellError);
  if (Fake().shellResult && exitCode != nullptr) *exitCode = 0;
  return Fake().shellResult;
}

// Installs the stand-ins for the life of a test, with a fresh FakeSystem.
class FakeCalls {
 public:
  FakeCalls() { Fake() = FakeSystem(); }
  ~FakeCalls() { Fake() = FakeSystem(); }
  FakeCalls(const FakeCalls&) = delete;
  FakeCalls& operator=(const FakeCalls&) = delete;

 private:
  static constexpr RelayMinorCalls kCalls = {FakeDownloadFile, FakeDownloadBuild, FakeExecFile,
                                             FakeShellExecFile};
  ScopedRelayMinorCallsForTest override_{&kCalls};
};

// One of the recording wirenet.dll doubles ("setupdatepath", "cleandowntemp"
// or "both") in place of the program folder's wirenet.dll, with the
// program folder's temp\download present; the real library, and the folder
// as it was, come back when the object goes.
class RecordingWirenet {
 public:
  explicit RecordingWirenet(const wchar_t* variant) {
    const std::wstring folder = testing_support::ProgramFolder();
    library_ = folder + L"wirenet.dll";
    saved_ = folder + L"wirenet.dll.saved";
    ::MoveFileExW(library_.c_str(), saved_.c_str(), MOVEFILE_REPLACE_EXISTING);
    const std::wstring source =
        testing_support::Widen(VEXA_RECORDING_WIRENET_DIR) + L"/" + variant + L"/wirenet.dll";
    copied_ = ::CopyFileW(source.c_str(), library_.c_str(), FALSE) != FALSE;
    createdTemp_ = ::CreateDirectoryW((folder + L"temp").c_str(), nullptr) != FALSE;
    createdWork_ = ::CreateDirectoryW((folder + L"temp\\download").c_str(), nullptr) != FALSE;
  }
  ~RecordingWirenet() {
    const std::wstring folder = testing_support::ProgramFolder();
    ::DeleteFileW(library_.c_str());
    ::DeleteFileW((library_ + L".record").c_str());
    ::MoveFileExW(saved_.c_str(), library_.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (createdWork_) ::RemoveDirectoryW((folder + L"temp\\download").c_str());
    if (createdTemp_) ::RemoveDirectoryW((folder + L"temp").c_str());
  }
  RecordingWirenet(const RecordingWirenet&) = delete;
  RecordingWirenet& operator=(const RecordingWirenet&) = delete;

  bool copied() const { return copied_; }

  // The recorded calls, one entry each: the entry point's name only.
  std::vector<std::string> Calls() const {
    const std::vector<unsigned char> bytes = testing_support::ReadBytes(library_ + L".record");
    std::vector<std::string> calls;
    std::string line;
    for (unsigned char c : bytes) {
      if (c == '\n') {
        calls.push_back(line.substr(0, line.find_first_of(" \r")));
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    return calls;
  }

 private:
  std::wstring library_;
  std::wstring saved_;
  bool copied_ = false;
  bool createdTemp_ = false;
  bool createdWork_ = false;
};

}  // namespace upgrade_test
