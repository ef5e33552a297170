/*
 * Loads the suite's resource module from a given folder for its resources only, and reads texts
 * from its string table by id.
 */
#include "platform/resource_module.h"

#include "platform/file_paths.h"
#include "platform/library_load.h"

namespace {

const wchar_t kResourceModuleName[] = L"vexres.dll";

}  // namespace

bool LoadResourceModule(const wchar_t* folder, ScopedLibrary* module, DWORD* error) {
  *error = ERROR_SUCCESS;
  wchar_t path[MAX_PATH] = {};
  if (folder == nullptr || !JoinPath(path, MAX_PATH, folder, kResourceModuleName)) {
    *error = ERROR_BAD_PATHNAME;
    return false;
  }
  // Its texts only: no code of the module runs and no dependency is loaded.
  module->reset(LoadLibraryAsResources(path));
  if (!module->valid()) {
    *error = ::GetLastError();
    return false;
  }
  return true;
}

bool LoadResourceText(HMODULE module, UINT id, wchar_t* text, int capacity) {
  // A capacity below two leaves no room for even one character and its terminator, so such a
  // buffer is refused up front.
  if (text == nullptr || capacity < 2) return false;
  text[0] = L'\0';
  if (module == nullptr) return false;
  return ::LoadStringW(module, id, text, capacity) > 0;
}
