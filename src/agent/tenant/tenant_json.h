// The JSON object of the tenant configuration file, read and written whole so
// that keys the program does not know survive every write.
#pragma once

#include <json/json.h>

#include <string>

// Parses text that must be one JSON object. Never throws; failures are logged.
bool ParseTenantObject(const char* text, Json::Value* object);

// Compact form (no indentation, a newline at the end); the bytes of 8-bit
// texts are written as they are, whether or not they are UTF-8. Never throws.
bool SerializeTenantObject(const Json::Value& object, std::string* text);
