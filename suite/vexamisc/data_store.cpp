// The agent data store: items of category 3, one hex-encoded value per item
// ID in section "CATEGORY_3" of config\agentstore.ini.
#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../common/export_guard.h"
#include "../common/hex_codec.h"
#include "../common/ini_value.h"
#include "../common/module_config.h"
#include "agent_files.h"
#include "platform/file_paths.h"
#include "platform/scoped_types.h"
#include "vexamisc.h"

struct AgentStoreSession {
  std::wstring storePath;
};

namespace {

const wchar_t kCategorySection[] = L"CATEGORY_3";

// Every handle given out and not yet closed. A handle is only ever used after
// it was found here, so a stale or made-up handle fails without being touched.
CriticalSection g_sessionsLock;
std::set<AgentStoreSession*> g_sessions;

unsigned char OpenSession(HAGENTSTORE* store, const std::wstring& configFolder) {
  if (!FolderExists(configFolder.c_str())) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // Owned here until the set holds it: a failed insert frees it again.
  std::unique_ptr<AgentStoreSession> session(
      new AgentStoreSession{configFolder + kAgentStoreFileName});
  CriticalSectionLock lock(g_sessionsLock);
  g_sessions.insert(session.get());
  *store = session.release();
  return 1;
}

// The store file of a live handle, checked under the lock.
bool StorePathOf(HAGENTSTORE store, std::wstring* path) {
  CriticalSectionLock lock(g_sessionsLock);
  if (g_sessions.count(store) == 0) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *path = store->storePath;
  return true;
}

bool CheckItemArguments(DWORD category, DWORD size, const void* buffer) {
  if (buffer == nullptr || size == 0) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (category != CL_DATA_CATEGORY) {
    ::SetLastError(ERROR_INVALID_CATEGORY);
    return false;
  }
  return true;
}

}  // namespace

unsigned char __cdecl CLOpenDatabase(HAGENTSTORE* store) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring folder;
    if (store == nullptr) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    *store = nullptr;
    if (!GetOwnConfigFolder(&folder)) return 0;
    return OpenSession(store, folder);
  });
}

unsigned char __cdecl CLOpenDatabaseWithPath(HAGENTSTORE* store, const wchar_t* configFolder) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    if (store == nullptr || configFolder == nullptr || configFolder[0] == L'\0') {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    *store = nullptr;
    std::wstring folder(configFolder);
    if (folder.back() != L'\\') folder += L'\\';
    return OpenSession(store, folder);
  });
}

unsigned char __cdecl CLGetDataByType(HAGENTSTORE store, DWORD item, DWORD category, DWORD size,
                                      void* buffer) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring path;
    if (!CheckItemArguments(category, size, buffer) || !StorePathOf(store, &path)) return 0;
    std::wstring text;
    if (!ReadIniText(path, kCategorySection, std::to_wstring(item).c_str(), &text)) return 0;
    std::vector<unsigned char> bytes;
    if (text.empty() || !DecodeHex(text, &bytes)) {
      ::SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    if (bytes.size() > size) {  // never hand out part of an item
      ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    ::ZeroMemory(buffer, size);
    ::CopyMemory(buffer, bytes.data(), bytes.size());
    return 1;
  });
}

unsigned char __cdecl CLSetDataByType(HAGENTSTORE store, DWORD item, DWORD category, DWORD size,
                                      const void* data) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring path;
    if (!CheckItemArguments(category, size, data) || !StorePathOf(store, &path)) return 0;
    return WriteIniText(path, kCategorySection, std::to_wstring(item).c_str(),
                        EncodeHex(data, size).c_str())
               ? 1
               : 0;
  });
}

unsigned char __cdecl CLCloseDatabase(HAGENTSTORE store) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    CriticalSectionLock lock(g_sessionsLock);
    if (g_sessions.erase(store) == 0) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    delete store;
    return 1;
  });
}
