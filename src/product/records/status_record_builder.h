// Composes the installation status record: one JSON object whose members
// are set one by one and which is then written in compact form.
#pragma once

#include <windows.h>

#include <json/json.h>

#include "platform/scoped_types.h"

class StatusRecordBuilder {
 public:
  StatusRecordBuilder();

  // Each setter adds or replaces one member; false (and logged) when the
  // JSON library fails.
  bool SetUnsigned(const char* name, unsigned int value);
  bool SetInteger(const char* name, int value);
  bool SetInteger64(const char* name, long long value);
  bool SetString(const char* name, const char* value);
  // Milliseconds since 1970-01-01 UTC of the time (taken as UTC), counted in
  // whole seconds. False, without a member, when the time cannot be converted.
  bool SetTime(const char* name, const SYSTEMTIME& time);

  // The object in compact form (no blanks, members in name order) followed
  // by a line feed, as zero-terminated 8-bit text in *text (process heap).
  bool Serialize(ScopedHeapMem* text) const;

 private:
  template <typename T>
  bool Set(const char* name, const T& value);

  Json::Value record_;
};

// The time in milliseconds since 1970-01-01 UTC, whole seconds only.
bool SystemTimeToUnixMilliseconds(const SYSTEMTIME& time, long long* milliseconds);
