/*
 * Keeps a partial download's validator in a small record file beside its data file, as raw
 * characters with no terminator. Reading reports the data file's size as the bytes kept, but only
 * for resumable work files with a non-empty data file and a non-empty validator in the record. Any
 * other case gives zero bytes and an empty validator.
 */
#include "resume_record.h"

#include <cwchar>

#include "platform/scoped_types.h"
#include "trace.h"

bool ReadResumeRecord(const WorkFiles& files, ULONGLONG* keptBytes, wchar_t* validator) {
  *keptBytes = 0;
  validator[0] = L'\0';
  if (!files.resumable) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(files.data, GetFileExInfoStandard, &data)) return false;
  ULONGLONG size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (size == 0) return false;

  ScopedHandle record(::CreateFileW(files.resume, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!record) return false;
  DWORD read = 0;
  // At most kMaxValidator - 1 characters are read, so the terminator stored after them always
  // fits; a longer record is cut there.
  if (!::ReadFile(record.get(), validator, (kMaxValidator - 1) * sizeof(wchar_t), &read, nullptr)) {
    TraceFailure(L"cannot read the resume record", ::GetLastError());
    validator[0] = L'\0';
    return false;
  }
  // Dividing by the character size drops an odd trailing byte.
  validator[read / sizeof(wchar_t)] = L'\0';
  if (validator[0] == L'\0') return false;
  *keptBytes = size;
  return true;
}

bool WriteResumeRecord(const WorkFiles& files, const wchar_t* validator) {
  // CREATE_ALWAYS truncates an older, longer record, so the next read gets exactly this validator.
  ScopedHandle record(::CreateFileW(files.resume, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!record) {
    TraceFailure(L"cannot create the resume record", ::GetLastError());
    return false;
  }
  DWORD size = static_cast<DWORD>(std::wcslen(validator) * sizeof(wchar_t));
  DWORD written = 0;
  if (!::WriteFile(record.get(), validator, size, &written, nullptr) || written != size) {
    TraceFailure(L"cannot write the resume record", ::GetLastError());
    return false;
  }
  return true;
}
