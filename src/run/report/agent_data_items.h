// Items of the agent data store that this program reads or writes
// (all of category 3).
#pragma once

#include <windows.h>

enum : DWORD {
  DB_ID_AV_DOWNLOAD_SOURCES = 40,                   // 8192 bytes: five 1024-byte texts
  DB_ID_CLIENT_PENDING_AV_INST_STATUS = 47,         // 1 byte
  DB_ID_UP_VERSION_DOWNLOADED_FLAG = 54,            // 32-bit
  DB_ID_SP_VERSION_DOWNLOADED_FLAG = 56,            // 32-bit
  DB_ID_AV_DOWNLOAD_SOURCE = 65,                    // 32-bit: last download source
  DB_ID_UP_MIGRATION_VERSION_DOWNLOADED_FLAG = 76,  // 32-bit
};

// The downloaded flags (items 54, 56 and 76) count as set only when they
// hold exactly this, the value the program stores once the files are
// verified. Any other value, or an item that cannot be read, counts as not
// downloaded: the files are fetched and verified again.
constexpr DWORD kDownloadedFlagSet = 1;
