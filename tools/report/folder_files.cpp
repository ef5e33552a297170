/*
 * Collects the program folder's result files into one FolderFiles. Each INI file is decoded and
 * queried for its keys, INSTSTS.JSON yields its "ecd" code, InstAct.lst is cut into fixed-size
 * UTF-16 records, and the reboot marker is only tested for existence. Every reader goes through
 * ReadPresentFile, so an absent file leaves its fields at their defaults. A file that exists but
 * cannot be read, or holds something unexpected, adds one line to notes. Notes come out in the
 * order ReadFolderFiles reads the files.
 */
#include "folder_files.h"

#include <json/json.h>

#include <exception>
#include <initializer_list>
#include <memory>

#include "ini_text.h"
#include "product/driver/download_timing.h"
#include "product/records/install_action_list.h"
#include "run/report/result_ini.h"
#include "shared_file_read.h"

namespace {

// Held as size_t so that the record loop and the remainder check below work in the same type as
// std::string sizes.
constexpr size_t kInstallActionRecordBytes = kInstallActionRecordSize;

// Reads path whole; a file that is there but cannot be read gets a note.
bool ReadPresentFile(const std::wstring& path, const wchar_t* shownName, std::string* bytes,
                     FolderFiles* files) {
  DWORD error = ERROR_SUCCESS;
  // A failure whose error counts as absent stays silent; any other error code is written into the
  // note as a number.
  if (ReadSharedFile(path, bytes, &error)) return true;
  if (!IsAbsentFileError(error)) {
    files->notes.push_back(std::wstring(shownName) + L" exists but cannot be read (error " +
                           std::to_wstring(error) + L").");
  }
  return false;
}

struct IniRead {
  IniValue* target;
  const wchar_t* section;
  const wchar_t* key;
};

void ReadIni(const std::wstring& path, const wchar_t* shownName,
             std::initializer_list<IniRead> reads, FolderFiles* files) {
  std::string bytes;
  if (!ReadPresentFile(path, shownName, &bytes, files)) return;
  const std::wstring text = DecodeIniBytes(bytes);
  // Each read searches the same decoded text on its own; a missing key sets present to false and
  // leaves text as it was.
  for (const IniRead& read : reads) {
    read.target->present = FindIniValue(text, read.section, read.key, &read.target->text);
  }
}

void ReadStatusRecord(const std::wstring& path, FolderFiles* files) {
  // Existence is recorded before the read, so a record that exists but cannot be read or parsed
  // still shows as present with statusRecordEcdKnown false.
  files->statusRecordPresent = SharedFileExists(path);
  std::string bytes;
  if (!ReadPresentFile(path, L"INSTSTS.JSON", &bytes, files)) return;
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    Json::Value document;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* begin = bytes.data();
    // The reader is given the bytes after a UTF-8 byte-order mark, if there is one.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) begin += 3;
    if (!reader->parse(begin, bytes.data() + bytes.size(), &document, &errors) ||
        !document.isObject()) {
      files->notes.push_back(L"INSTSTS.JSON is not a JSON object: its code cannot be read.");
      return;
    }
    // Each of the checks below stops with its own note; statusRecordEcd is set only once "ecd"
    // exists and is an unsigned whole number.
    if (!document.isMember("ecd")) {
      files->notes.push_back(
          L"INSTSTS.JSON holds no \"ecd\": it is not the program's status record (the "
          L"installer's own result file has the same name).");
      return;
    }
    const Json::Value& code = document["ecd"];
    if (!code.isUInt()) {
      files->notes.push_back(L"INSTSTS.JSON's \"ecd\" is not a whole number: it is not shown.");
      return;
    }
    files->statusRecordEcd = code.asUInt();
    files->statusRecordEcdKnown = true;
  } catch (const std::exception&) {
    files->notes.push_back(L"INSTSTS.JSON cannot be parsed: its code cannot be read.");
  }
}

void ReadInstallActions(const std::wstring& path, FolderFiles* files) {
  std::string bytes;
  if (!ReadPresentFile(path, L"InstAct.lst", &bytes, files)) return;
  // Walks the bytes in fixed-size steps; substr clamps the last step, so a trailing partial record
  // is still decoded.
  for (size_t at = 0; at < bytes.size(); at += kInstallActionRecordBytes) {
    const std::string record = bytes.substr(at, kInstallActionRecordBytes);
    std::wstring text = WideFromUtf16Le(record);
    // A record's text stops at its first zero character, and the rest of the record is ignored.
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos) text.resize(end);
    // Each text ends with its own line break.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
    // Records that are empty after trimming are dropped, so installActions keeps only nonblank
    // entries, in file order.
    if (!text.empty()) files->installActions.push_back(text);
  }
  if (bytes.size() % kInstallActionRecordBytes != 0) {
    files->notes.push_back(
        L"InstAct.lst ends with a part of a record (the file is not a whole number of 400-byte "
        L"records): its last entry may be cut short.");
  }
}

}  // namespace

FolderFiles ReadFolderFiles(const std::wstring& programFolder) {
  // Every path below is built by appending a name to this folder.
  const std::wstring folder = WithTrailingBackslash(programFolder);
  FolderFiles files;
  ReadIni(
      folder + L"vexabldn.ini", L"vexabldn.ini",
      {{&files.errorResult, L"ERROR", L"RESULT"}, {&files.installResult, L"INSTALL", L"RESULT"}},
      &files);
  ReadIni(folder + kServicePackResultFile, kServicePackResultFile,
          {{&files.spResult, kResultSection, kInstallResultKey}}, &files);
  ReadIni(folder + kUpgradeResultFile, kUpgradeResultFile,
          {{&files.upResult, kResultSection, kInstallResultKey}}, &files);
  ReadStatusRecord(folder + L"INSTSTS.JSON", &files);
  ReadInstallActions(folder + L"InstAct.lst", &files);
  const std::wstring advanced = std::wstring(L"config\\") + kAdvancedSettingsFile;
  ReadIni(folder + advanced, advanced.c_str(),
          {{&files.downloadStart, kAdvancedSettingsSection, L"avdlstart"},
           {&files.downloadEnd, kAdvancedSettingsSection, L"avdlend"}},
          &files);
  // Only whether the marker exists is recorded; its contents are not read.
  files.rebootMarkerPresent = SharedFileExists(folder + L"InstRes.LST");
  return files;
}
