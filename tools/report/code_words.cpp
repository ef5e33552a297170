/*
 * Looks up a code of the given kind in the code table with FindCode and renders it as text or as
 * JSON; both share the lookup and differ only in how an unknown code is shown.
 */
#include "report/code_words.h"

#include <string>

#include "report/utf8_text.h"

std::wstring CodeWords(CodeKind kind, DWORD value) {
  std::wstring text = std::to_wstring(value);
  const CodeInfo* code = FindCode(kind, value);
  if (code == nullptr) return text + L" (a code this report does not know)";
  text += L" " + FromUtf8(code->name);
  std::wstring meaning = FromUtf8(code->meaning);
  // One trailing full stop is dropped so that the phrase can stand inside a sentence; an empty
  // meaning leaves only number and name.
  if (!meaning.empty() && meaning.back() == L'.') meaning.pop_back();
  if (!meaning.empty()) text += L": " + meaning;
  return text;
}

Json::Value CodeJson(CodeKind kind, DWORD value) {
  Json::Value json(Json::objectValue);
  json["kind"] = CodeKindName(kind);
  json["value"] = static_cast<Json::UInt>(value);
  const CodeInfo* code = FindCode(kind, value);
  json["name"] = code != nullptr ? Json::Value(code->name) : Json::Value();
  json["meaning"] = code != nullptr ? Json::Value(code->meaning) : Json::Value();
  return json;
}
