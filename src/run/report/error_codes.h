// Every error code the program sets, reports or reads, one name for each
// value, grouped by the part of the program that owns it. The values are
// what the client agent reads from the result files, the status record and
// the log: they never change. A code that is no longer set keeps its line,
// marked retired, so that its number is not given to another meaning.
#pragma once

#include <windows.h>

enum : DWORD {
  // The network download library's status of a transfer (read, never set
  // here): 101 the file was fetched; 102 to 111 its failures.
  DOWNLOAD_STATUS_SUCCESS = 101,

  // The protection product job (install driver). 501 and 502 are also the
  // answers of the guard and of the pending-restart test in that job.
  DRIVER_INVALID_PARAMETERS = 500,  // a URL missing, empty or too long
  DRIVER_ALREADY_RUNNING = 501,     // another installation holds the guard
  DRIVER_REBOOT_PENDING = 502,      // not restarted since the last installation
  DRIVER_GUARD_NOT_CREATED = 503,
  DRIVER_PROGRAM_FOLDER_UNKNOWN = 504,
  DRIVER_INSTALL_FOLDER_UNKNOWN = 505,
  DRIVER_BUILD_INCONSISTENT = 507,  // a build in build\ fails its check

  // The build download (vexadef.ini and the setup file it names).
  BUILD_DOWNLOAD_INVALID_PARAMETERS = 510,  // missing argument, or a URL or path too long
  BUILD_DOWNLOAD_NO_PROGRAM_FOLDER = 511,
  DOWNLOAD_NO_DISK_SPACE = 522,  // also an agent package that does not fit
  BUILD_DOWNLOAD_FAILED = 525,   // no case could fetch the manifest; the
                                 // driver's code for any failed download
  BUILD_DOWNLOAD_IMPROPER_PROXY = 526,
  BUILD_DOWNLOAD_MANIFEST_UNREADABLE = 531,

  // The single-file download (manifests and packages of the agent's jobs).
  FILE_DOWNLOAD_INVALID_PARAMETERS = 520,  // missing argument, or a URL or path too long
  FILE_DOWNLOAD_NO_PROGRAM_FOLDER = 521,
  FILE_DOWNLOAD_MISSING_ARGUMENT = 580,
  FILE_DOWNLOAD_FAILED = 581,

  // The network download library itself.
  DOWNLOAD_LIBRARY_NOT_LOADED = 523,
  DOWNLOAD_LIBRARY_ENTRY_POINT_MISSING = 524,
  DOWNLOAD_WORK_FOLDER_FAILED = 800,

  // The installer run and its result.
  INSTALLER_INVALID_PARAMETERS = 550,
  INSTALLER_NOT_STARTED = 552,  // neither launcher could start the setup
  INSTALLER_RESULT_FOLDER_UNKNOWN = 554,
  INSTALLER_RESULT_UNREADABLE = 555,  // INSTSTS.JSON missing or unreadable
  INSTALLER_SETUP_FAILED = 557,       // one of the failure exit codes

  // The post-install actions (TakeAction).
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

  // The client-agent jobs (service packs, upgrade and migration, relay
  // upgrade, minor upgrade).
  CA_INVALID_PARAMETERS = 570,
  CA_INVALID_INSTALL_ID = 571,
  CA_FOLDER_UNKNOWN = 572,   // the program or the agent's download folder
  CA_NOT_STARTED = 573,      // the setup or executable did not start, or
                             // clagnt.dat could not be prepared
  CA_ALREADY_RUNNING = 574,  // another installation holds the guard
  CA_REBOOT_PENDING = 575,
  CA_GUARD_NOT_CREATED = 576,

  // Manifests of the service packs, agent packages and minor upgrades.
  MANIFEST_ERROR_INVALID_PARAMETERS = 590,
  MANIFEST_ERROR_READ_FAILED = 591,  // a value missing or not a plain file name

  // The consistency check of a downloaded file. The service pack, the agent
  // setup and the minor-upgrade pack are held from their check until they
  // have started and pass the signature gate after it: one that cannot be
  // held is 602, one that the gate refuses 607 (not the program published).
  CONSISTENCY_ERROR_INVALID_PARAMETERS = 601,
  CONSISTENCY_ERROR_OPEN_FAILED = 602,
  CONSISTENCY_ERROR_LENGTH_MISMATCH = 603,
  CONSISTENCY_ERROR_CRC_FAILED = 604,
  CONSISTENCY_ERROR_CRC_MISMATCH = 605,
  CONSISTENCY_ERROR_MD5_FAILED = 606,
  CONSISTENCY_ERROR_MD5_MISMATCH = 607,  // also a SHA-256 that differs or is no digest
};

// Installation results the product's setup reports (its exit code or the
// "ecd" of INSTSTS.JSON) that have a handling of their own.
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
