// What follows an installer run: the installation result turned into the
// product key marks, the client agent's restart, the removal of another
// edition, or a restart marking, and the error code the driver reports.
#pragma once

#include <windows.h>

// Installation results with a handling of their own.
enum : DWORD {
  INSTALL_RESULT_INSTALLED = 1,
  INSTALL_RESULT_OTHER_EDITION_MAYBE = 102,
  INSTALL_RESULT_OTHER_EDITION = 106,
  INSTALL_RESULT_UNINSTALL_FAILED = 109,
  INSTALL_RESULT_REBOOT_REQUIRED = 110,
  INSTALL_RESULT_SETUP_CORRUPT = 117,
  INSTALL_RESULT_FAILED_REBOOT = 126,
  INSTALL_RESULT_OTHER_EDITION_134 = 134,
  INSTALL_RESULT_SELF_PROTECTION_REBOOT = 138,
};

// Error codes of the post-install actions.
enum : DWORD {
  TAKEACTION_KEY_WRITE_FAILED = 561,
  TAKEACTION_OTHER_EDITION_REMOVED = 562,
  TAKEACTION_UNKNOWN_RESULT = 563,
  TAKEACTION_ALREADY_MANAGED = 564,
  TAKEACTION_INSTALLED_AGENT_NOT_RESTARTED = 565,
  TAKEACTION_FAILED_REBOOT = 566,
  TAKEACTION_REBOOT_REQUIRED = 567,
  TAKEACTION_INSTALLED = 568,
  TAKEACTION_SELF_PROTECTION_REBOOT = 703,
  TAKEACTION_SETUP_CORRUPT = 704,
};

// Acts on installationResult. url1 and url2 are where the cleaner is
// fetched from when another edition must be removed; downloaded says the
// build came from the server. True only for an installed product whose key
// was marked, and for results 102, 109 and 134 when the installed product
// already belongs to the suite.
bool TakeAction(DWORD installationResult, const wchar_t* url1, const wchar_t* url2,
                BYTE downloaded, DWORD* errorCode);
