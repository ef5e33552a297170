// The texts of the install-action list: which string of the resource module
// belongs to an action, and the English text used when that string is missing.
#pragma once

#include <windows.h>

#include <string>

struct InstallActionText {
  WORD action;
  UINT stringId;
  const wchar_t* builtInText;
};

// The entry of an action, or null for an action that has no text (its line
// is the time stamp alone). Only the low 16 bits of the number count.
const InstallActionText* FindInstallActionText(DWORD action);

// Actions whose text is a format with one "%s" for the product name.
bool IsProductNameAction(DWORD action);

// text with its first "%s" replaced by productName. A text from the resource
// module is data: every other "%" stays as it is.
std::wstring FillProductName(const wchar_t* text, const wchar_t* productName);
