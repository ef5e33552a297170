#include "product/records/install_action_text.h"

namespace {

const InstallActionText kActionTexts[] = {
    {10, 4001, L"Downloading %s Build.\r\n"},
    {11, 4002, L"Downloading %s Build Successful.\r\n"},
    {12, 4003, L"Downloading %s Build failed.\r\n"},
    {13, 4004, L"Installation path not found.\r\n"},
    {14, 4005, L"Calling %s Installation.\r\n"},
    {15, 4006, L"%s Installation Result not found.\r\n"},
    {16, 4007, L"%s Installation Successful.\r\n"},
    {17, 4008, L"%s Installation Failed.\r\n"},
    {18, 4009, L"UnInstalling Previous version.\r\n"},
    {19, 4010, L"UnInstallation call successful.\r\n"},
    {20, 4011, L"UnInstalling Previous version failed.\r\n"},
    {21, 4012, L"Calling CVClean.\r\n"},
    {22, 4013, L"CVClean not found.\r\n"},
    {23, 4014, L"Reboot Required.\r\n"},
    {24, 4015, L"Disk space not avalible.\r\n"},
    {27, 4020, L"Reboot required. Self Protection is running.\r\n"},
    {28, 4021, L"Setup file is corrupt.\r\n"},
    {29, 3155, L"Network connectivity error.\r\n"},
    {30, 3156, L"Internal network error.\r\n"},
    {31, 3157, L"Server file not found.\r\n"},
    {32, 3158, L"Server is down.\r\n"},
    {33, 111, L"Restarting automatically.\r\n"},
    {127, 4016, L"Unable to retrieve temp folder path.\r\n"},
    {128, 4017, L"Unable to create temp folder with unique name.\r\n"},
    {129, 4017, L"Unable to create temp folder with unique name.\r\n"},
    {130, 4018, L"Unable to extract to temp folder / Insufficient disk space.\r\n"},
    {131, 4019, L"Installation data file is corrupt.\r\n"},
};

}  // namespace

const InstallActionText* FindInstallActionText(DWORD action) {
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
  const size_t placeholder = filled.find(L"%s");
  if (placeholder != std::wstring::npos) filled.replace(placeholder, 2, productName);
  return filled;
}
