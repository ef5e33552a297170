/*
 * Appends fixed-size records to InstAct.lst in the client agent folder. WriteErrorLog builds a
 * line in three parts: a time stamp, the action's text from the program folder's resource module
 * (or its built-in text), and the product name from scanchk.dat for the actions that take one. It
 * then hands that line to WriteInstallationInfo. WriteInstallationInfo cuts the line to fit, pads
 * it with zeros to 400 bytes and writes it at the end of the file.
 */
#include "product/records/install_action_list.h"

#include <string>

#include "platform/file_paths.h"
#include "platform/locale_format.h"
#include "platform/module_path.h"
#include "platform/scoped_types.h"
#include "platform/wide_string.h"
#include "product/records/action_time_stamp.h"
#include "product/records/install_action_text.h"
#include "product/location/product_info.h"
#include "product/location/registered_folders.h"
#include "platform/resource_module.h"
#include "run/log/log.h"

const wchar_t kInstallActionListName[] = L"InstAct.lst";

namespace {

constexpr size_t kTimeStampSize = 128;
constexpr int kActionTextSize = MAX_PATH;
constexpr size_t kProductNameSize = 512;

// The product tag of the program folder's scanchk.dat as wide text; empty
// when the file cannot be read.
void ReadProductName(const wchar_t* programFolder, wchar_t* name) {
  // Cleared first so that every early return leaves an empty name.
  name[0] = L'\0';
  wchar_t file[MAX_PATH] = {};
  char company[kProductTagSize];
  char product[kProductTagSize];
  if (!JoinPath(file, MAX_PATH, programFolder, L"scanchk.dat") ||
      !ReadProductInfo(file, company, product)) {
    LOG_WARN(L"ReadProductInfo failed.");
    return;
  }
  // The product tag is converted from the ANSI code page into at most 512 wide characters. After a
  // failure the buffer may hold part of the text, so it is emptied again.
  if (::MultiByteToWideChar(CP_ACP, 0, product, -1, name, static_cast<int>(kProductNameSize)) ==
      0) {
    LOG_WARN(L"MultiByteToWideChar failed - errorcode(%d).", static_cast<int>(::GetLastError()));
    name[0] = L'\0';
  }
}

// The message text of action, with the product name filled in where the
// text asks for it; empty for an action without text.
std::wstring ComposeActionText(HMODULE resources, DWORD action, const wchar_t* productName) {
  const InstallActionText* entry = FindInstallActionText(action);
  if (entry == nullptr) return std::wstring();
  wchar_t text[kActionTextSize];
  if (!LoadResourceText(resources, entry->stringId, text, kActionTextSize)) {
    LOG_WARN(L"LoadString (%u) failed, using the built-in text.", entry->stringId);
    CopyWide(text, kActionTextSize, entry->builtInText);
  }
  // Only actions 10 to 17 carry the product name placeholder.
  if (!IsProductNameAction(action)) return text;
  return FillProductName(text, productName);
}

}  // namespace

bool WriteErrorLog(DWORD action) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  wchar_t programFolder[MAX_PATH] = {};
  if (!GetModulePath(programFolder)) {
    LOG_ERROR(L"GetModulePath failed.");
    return false;
  }
  // The trailing backslash is needed for the resource folder and for joining scanchk.dat.
  AppendBackslash(programFolder, MAX_PATH);
  SetResourceModuleFolder(programFolder);

  SYSTEMTIME now;
  ::GetLocalTime(&now);
  wchar_t stamp[kTimeStampSize] = {};
  if (!FormatActionTimeStamp(now, stamp, kTimeStampSize)) {
    LOG_WARN(L"timing functions failed.");
  }

  wchar_t productName[kProductNameSize];
  ReadProductName(programFolder, productName);

  // If the resource module cannot be loaded, the line is the time stamp alone.
  std::wstring line = stamp;
  ScopedLibrary resources;
  DWORD error = ERROR_SUCCESS;
  if (LoadResourceModule(programFolder, &resources, &error)) {
    line += ComposeActionText(resources.get(), action, productName);
    // The text was already copied into line, so the module can be freed here.
    resources.reset();
  } else {
    LOG_WARN(L"LoadLibrary (vexres.dll) failed - errorcode(%d).", static_cast<int>(error));
  }

  // Only the low 16 bits of the action are passed on, and they are used only in the log line.
  WriteInstallationInfo(LOWORD(action), line.c_str());
  return true;
}

void WriteInstallationInfo(WORD action, const wchar_t* line) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (line == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return;
  }
  wchar_t path[MAX_PATH] = {};
  wchar_t agentFolder[kRegisteredFolderSize] = {};
  if (!GetCVClientAgentPath(agentFolder)) {
    LOG_ERROR(L"GetCVClientAgentPath failed.");
    return;
  }
  if (!JoinPath(path, MAX_PATH, agentFolder, kInstallActionListName)) {
    LOG_ERROR(L"Path too long (%s).", agentFolder);
    return;
  }
  LOG_INFO(L"Write [ErrNo - %d, ErrMsg - %s] to file (%s)", static_cast<int>(action), line, path);

  // One record: the line, cut to what fits before the terminator, then zeros.
  wchar_t record[kInstallActionRecordSize / sizeof(wchar_t)] = {};
  // At most 199 characters are copied, so the last of the 200 wide characters always stays zero.
  // For example, a 250-character line keeps its first 199 characters.
  for (size_t i = 0; i < kInstallActionLineMax && line[i] != L'\0'; ++i) record[i] = line[i];

  // OPEN_ALWAYS creates the list when it does not exist yet.
  ScopedHandle file(::CreateFileW(path, FILE_APPEND_DATA | GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    LOG_ERROR(L"_topen failed (Err -> %d)", static_cast<int>(::GetLastError()));
    return;
  }
  DWORD written = 0;
  // The whole 400-byte record is written after the end of the file, and a short write is logged as
  // a failure.
  if (::SetFilePointer(file.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER ||
      !::WriteFile(file.get(), record, sizeof record, &written, nullptr) ||
      written != sizeof record) {
    LOG_ERROR(L"write failed (Err -> %d)", static_cast<int>(::GetLastError()));
  }
}
