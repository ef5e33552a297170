/*
 * Builds the status record in memory as a JSON object. Each setter converts its value to the JSON
 * type and stores it through one templated helper, which rejects null names and catches library
 * exceptions. Serialize renders the object in compact form into a zero-terminated copy on the
 * process heap. Times are converted to whole-second Unix milliseconds and stored as 64-bit
 * integers.
 */
#include "product/records/status_record_builder.h"

#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "run/log/log.h"

namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr unsigned long long kUnixEpochInFileTime = 116444736000000000ULL;
constexpr unsigned long long kFileTimeUnitsPerSecond = 10000000ULL;

}  // namespace

// SystemTimeToFileTime yields 100-ns units since 1601; subtracting the 1970 offset and dividing by
// 10^7 truncates to whole seconds. For example, 1970-01-01 00:00:01.750 gives offset + 17,500,000
// units, which is 1 second and so 1000 ms. Times before 1970 return false and leave *milliseconds
// unset.
bool SystemTimeToUnixMilliseconds(const SYSTEMTIME& time, long long* milliseconds) {
  FILETIME fileTime;
  if (!::SystemTimeToFileTime(&time, &fileTime)) return false;
  ULARGE_INTEGER units;
  units.LowPart = fileTime.dwLowDateTime;
  units.HighPart = fileTime.dwHighDateTime;
  if (units.QuadPart < kUnixEpochInFileTime) return false;
  unsigned long long seconds = (units.QuadPart - kUnixEpochInFileTime) / kFileTimeUnitsPerSecond;
  *milliseconds = static_cast<long long>(seconds) * 1000;
  return true;
}

StatusRecordBuilder::StatusRecordBuilder() : record_(Json::objectValue) {}

template <typename T>
bool StatusRecordBuilder::Set(const char* name, const T& value) {
  if (name == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  try {
    record_[name] = value;
  } catch (const std::exception& e) {
    LOG_ERROR(L"setting member (%S) failed: %S", name, e.what());
    return false;
  }
  return true;
}

bool StatusRecordBuilder::SetUnsigned(const char* name, unsigned int value) {
  return Set(name, Json::Value(static_cast<Json::UInt>(value)));
}

bool StatusRecordBuilder::SetInteger(const char* name, int value) {
  return Set(name, Json::Value(static_cast<Json::Int>(value)));
}

bool StatusRecordBuilder::SetInteger64(const char* name, long long value) {
  return Set(name, Json::Value(static_cast<Json::Int64>(value)));
}

bool StatusRecordBuilder::SetString(const char* name, const char* value) {
  if (value == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  return Set(name, Json::Value(value));
}

bool StatusRecordBuilder::SetTime(const char* name, const SYSTEMTIME& time) {
  long long milliseconds = 0;
  if (!SystemTimeToUnixMilliseconds(time, &milliseconds)) {
    LOG_ERROR(L"SystemTimeToFileTime failed - errorcode(%d).", static_cast<int>(::GetLastError()));
    return false;
  }
  return SetInteger64(name, milliseconds);
}

bool StatusRecordBuilder::Serialize(ScopedHeapMem* text) const {
  if (text == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  std::string document;
  try {
    Json::FastWriter writer;
    document = writer.write(record_);
  } catch (const std::exception& e) {
    LOG_ERROR(L"writing the record failed: %S", e.what());
    return false;
  }
  // One byte more than the text, for the terminator.
  ScopedHeapMem buffer(::HeapAlloc(::GetProcessHeap(), 0, document.size() + 1));
  if (!buffer) {
    LOG_ERROR(L"HeapAlloc failed.");
    return false;
  }
  // The terminator is copied from c_str too. *text is replaced only after this, so every failure
  // above leaves it as it was.
  std::memcpy(buffer.get(), document.c_str(), document.size() + 1);
  *text = std::move(buffer);
  return true;
}
