/*
 * Builds a table of action texts from the VEXA_INSTALL_ACTIONS list and looks up entries by the
 * low 16 bits of an action number. It also puts the product name into the texts that take it.
 */
#include "product/records/install_action_text.h"

#include "run/report/install_action_messages.h"

namespace {

// Keeps the number, the string id and the text, which is made wide and ended with "\r\n".
#define VEXA_ACTION_TEXT(number, stringId, name, text, meaning, firstCheck) \
  {number, stringId, L"" text L"\r\n"},

const InstallActionText kActionTexts[] = {VEXA_INSTALL_ACTIONS(VEXA_ACTION_TEXT)};

#undef VEXA_ACTION_TEXT

}  // namespace

const InstallActionText* FindInstallActionText(DWORD action) {
  // For example, 0x10013 is looked up as 0x0013, which is 19.
  const WORD number = LOWORD(action);
  for (const InstallActionText& entry : kActionTexts) {
    if (entry.action == number) return &entry;
  }
  return nullptr;
}

bool IsProductNameAction(DWORD action) {
  const WORD number = LOWORD(action);
  return number >= 10 && number <= 17;
}

std::wstring FillProductName(const wchar_t* text, const wchar_t* productName) {
  std::wstring filled = text;
  // Only the first "%s" is replaced, and the product name is inserted exactly as it is.
  const size_t placeholder = filled.find(L"%s");
  if (placeholder != std::wstring::npos) filled.replace(placeholder, 2, productName);
  return filled;
}
