/*
 * Reads the installation result from the file the setup leaves behind. ReadInstallationResult
 * opens the file for reading and checks through IsResultFileWrittenSince that this run wrote it.
 * ReadWholeFile then reads it into a heap buffer, and ParseResult takes the "ecd" member from that
 * exact byte range. Every failure leaves the error at INSTALLER_RESULT_UNREADABLE; only a parsed
 * result clears it to 0.
 */
#include "product/installer/installation_result_reader.h"

#include <json/json.h>

#include <exception>

#include "platform/scoped_types.h"
#include "product/installer/installer_run.h"
#include "run/log/log.h"

namespace {

// Name of the JSON member that holds the result.
const char kResultMember[] = "ecd";

// Reads the whole open file into *buffer; *read bytes were read.
bool ReadWholeFile(HANDLE file, ScopedHeapMem* buffer, DWORD* read) {
  *read = 0;
  LARGE_INTEGER size;
  // Seeking zero bytes from the end yields the size but leaves the pointer at the end, which is
  // why the seek back to the start below is required before reading.
  if (!::SetFilePointerEx(file, LARGE_INTEGER(), &size, FILE_END)) {
    LOG_ERROR(L"_lseek failed");
    LOG_ERROR(L"SetFilePointerEx failed - errorcode(%lu).",
              static_cast<unsigned long>(::GetLastError()));
    return false;
  }
  // The limit is checked before the cast, so the size always fits a DWORD.
  if (size.QuadPart > kResultFileMaxSize) {
    LOG_ERROR(L"Installation result file of %I64d bytes is larger than %lu bytes.",
              static_cast<long long>(size.QuadPart),
              static_cast<unsigned long>(kResultFileMaxSize));
    return false;
  }
  const DWORD bytes = static_cast<DWORD>(size.QuadPart);
  // A zero-length file allocates nothing and reaches the failure below with *read still 0.
  if (bytes > 0) {
    buffer->reset(::HeapAlloc(::GetProcessHeap(), 0, bytes));
    if (!*buffer) {
      LOG_ERROR(L"HeapAlloc of %lu bytes failed.", static_cast<unsigned long>(bytes));
      return false;
    }
    if (!::SetFilePointerEx(file, LARGE_INTEGER(), nullptr, FILE_BEGIN)) {
      LOG_ERROR(L"_lseek failed");
      LOG_ERROR(L"SetFilePointerEx failed - errorcode(%lu).",
                static_cast<unsigned long>(::GetLastError()));
      return false;
    }
    char* data = static_cast<char*>(buffer->get());
    // ReadFile may return fewer bytes than asked for. The loop repeats until all bytes are read, a
    // call fails, or a read returns 0 at the end of the file. Bytes already read are kept.
    while (*read < bytes) {
      DWORD chunk = 0;
      if (!::ReadFile(file, data + *read, bytes - *read, &chunk, nullptr)) {
        LOG_ERROR(L"ReadFile failed - errorcode(%lu).",
                  static_cast<unsigned long>(::GetLastError()));
        break;
      }
      if (chunk == 0) break;
      *read += chunk;
    }
  }
  // Only a read of zero bytes fails; a partial read goes on to parsing with what was read.
  if (*read < 1) {
    LOG_ERROR(L"Failed to open Installation result file.");
    buffer->reset();
    return false;
  }
  return true;
}

// Parses exactly the bytes from begin to end. JsonCpp may raise an error
// (e.g. a document nested too deeply); the caller turns it into 555.
bool ParseResult(const char* begin, const char* end, DWORD* result) {
  Json::Value document;
  Json::Reader reader(Json::Features::all());  // comments allowed
  // The final false keeps comments out of the parsed document.
  if (!reader.parse(begin, end, document, false)) {
    LOG_ERROR(L"Json parsing failed.");
    return false;
  }
  // empty() is true for an object without members, so {} is refused, as are arrays, strings and
  // numbers.
  if (document.empty() || !document.isObject()) {
    LOG_ERROR(L"Json empty");
    return false;
  }
  if (!document.isMember(kResultMember)) return false;
  const Json::Value& code = document[kResultMember];
  // Only an unsigned integer is a result; asUInt would also turn true, null
  // or 1.5 into one.
  if (!code.isUInt()) {
    LOG_ERROR(L"Unexpected Error occured");
    LOG_ERROR(L"ecd is no unsigned integer.");
    return false;
  }
  *result = code.asUInt();
  LOG_INFO(L"ecd: %lu", static_cast<unsigned long>(*result));
  return true;
}

}  // namespace

bool ReadInstallationResult(const wchar_t* path, const ResultFileState& before, DWORD* result,
                            DWORD* error) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  *error = INSTALLER_RESULT_UNREADABLE;
  ScopedHandle file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    LOG_ERROR(L"Failed to open Installation result file.");
    LOG_ERROR(L"CreateFile (%s) failed - errorcode(%lu).", path,
              static_cast<unsigned long>(::GetLastError()));
    return false;
  }
  // Checked on the opened handle, so the information comes from the same file that is then read.
  if (!IsResultFileWrittenSince(before, path, file.get())) {
    LOG_ERROR(L"Installation result file was not written by this installer.");
    return false;
  }
  ScopedHeapMem buffer;
  DWORD read = 0;
  if (!ReadWholeFile(file.get(), &buffer, &read)) return false;
  // The handle is closed before parsing; the buffer holds everything needed.
  file.reset();

  bool parsed = false;
  // Parsing runs inside try so that an exception from the JSON library becomes a false result
  // instead of leaving the function.
  try {
    const char* begin = static_cast<const char*>(buffer.get());
    parsed = ParseResult(begin, begin + read, result);
  } catch (const std::exception& e) {
    LOG_ERROR(L"Unexpected Error occured");
    LOG_ERROR(L"Reading the installation result raised: %S", e.what());
    parsed = false;
  }
  buffer.reset();
  if (parsed) *error = 0;
  return parsed;
}
