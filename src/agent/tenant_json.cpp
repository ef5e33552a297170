/*
 * Wraps jsoncpp parsing and writing of the tenant object, turning its errors and exceptions into a
 * false return with a log line.
 */
#include "agent/tenant_json.h"

#include <exception>

#include "run/log.h"

bool ParseTenantObject(const char* text, Json::Value* object) {
  if (text == nullptr || object == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  try {
    Json::Reader reader;
    Json::Value root;
    // Comments are not collected, and text that parses to anything but an object is refused, so
    // callers can index keys.
    if (!reader.parse(text, root, false)) {
      LOG_ERROR(L"The tenant configuration is not JSON.");
      return false;
    }
    if (!root.isObject()) {
      LOG_ERROR(L"The tenant configuration is not a JSON object.");
      return false;
    }
    *object = root;
  } catch (const std::exception& e) {
    LOG_ERROR(L"Reading the tenant configuration failed: %S", e.what());
    return false;
  }
  return true;
}

bool SerializeTenantObject(const Json::Value& object, std::string* text) {
  if (text == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  try {
    // FastWriter writes the object compactly rather than indented.
    Json::FastWriter writer;
    *text = writer.write(object);
  } catch (const std::exception& e) {
    LOG_ERROR(L"Writing the tenant configuration failed: %S", e.what());
    return false;
  }
  return true;
}
