#include "agent/tenant/tenant_json.h"

#include <exception>

#include "run/log/log.h"

bool ParseTenantObject(const char* text, Json::Value* object) {
  if (text == nullptr || object == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  try {
    Json::Reader reader;
    Json::Value root;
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
    // Compact, as FastWriter writes, but with 8-bit text written as it was
    // read: FastWriter turns bytes that are no UTF-8 into other characters,
    // which would change values of the file that the program never set.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    builder["emitUTF8"] = true;
    *text = Json::writeString(builder, object) + "\n";
  } catch (const std::exception& e) {
    LOG_ERROR(L"Writing the tenant configuration failed: %S", e.what());
    return false;
  }
  return true;
}
