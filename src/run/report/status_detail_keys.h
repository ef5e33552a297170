// The codes the status record "INSTSTS.JSON" is written for, each with its
// detail key ("dtl"), written once for the record's writer (status_record.cpp)
// and for the code table that explains them (src/run/report/code_table.cpp):
// X(code, detail key, NAME, meaning, first check). A code that is not listed
// gets no record. The texts are ASCII.
#pragma once

// Each entry passes five arguments to X. The entries are not sorted by code, so a lookup has to
// scan them all. One detail key serves several codes: for example, 117, 131 and 507 all give
// "avisdtl9", and eleven codes share "avisdtl202". A reader of the record therefore cannot tell
// the code from the key alone. NO_DISK_SPACE is also a NAME in VEXA_INSTALL_ACTIONS, so expanding
// both tables into identifiers in one scope needs a distinct prefix for each.
#define VEXA_STATUS_DETAIL_KEYS(X)                                                                 \
  X(502, "avisdtl12", DRIVER_REBOOT_PENDING,                                                       \
    "Nothing was installed: the computer has not been restarted since the last installation.",     \
    "Restart the computer; the agent then starts the job again.")                                  \
  X(117, "avisdtl9", INSTALL_RESULT_SETUP_CORRUPT,                                                 \
    "The setup file is corrupt (a record the setup itself writes; this program never writes it).", \
    "Delete the build folder's setup file so that the next run downloads it again.")               \
  X(131, "avisdtl9", SETUP_DATA_CORRUPT,                                                           \
    "The setup ended with exit code 131: its installation data file is corrupt.",                  \
    "Delete the build folder's setup file so that the next run downloads it again.")               \
  X(507, "avisdtl9", DRIVER_BUILD_INCONSISTENT,                                                    \
    "The build present in the build folder failed its check or the signature gate.",               \
    "Delete the build folder's files so that the next run downloads the build again.")             \
  X(24, "avisdtl23", NO_DISK_SPACE,                                                                \
    "The build was not downloaded: not enough free space on the program folder's drive.",          \
    "Free disk space on the program folder's drive.")                                              \
  X(125, "avisdtl23", SETUP_EXIT_125,                                                              \
    "The setup ended with exit code 125: it could not prepare its own files.",                     \
    "Check free space and the temp folder on the system drive.")                                   \
  X(130, "avisdtl23", SETUP_EXTRACTION_FAILED,                                                     \
    "The setup ended with exit code 130: it could not extract to the temp folder.",                \
    "Free disk space on the system drive and check the temp folder.")                              \
  X(127, "avisdtl13", SETUP_TEMP_PATH_UNKNOWN,                                                     \
    "The setup ended with exit code 127: it could not retrieve the temp folder path.",             \
    "Check the TEMP and TMP variables of the account that runs the agent.")                        \
  X(128, "avisdtl13", SETUP_TEMP_FOLDER_NOT_CREATED,                                               \
    "The setup ended with exit code 128: it could not create a temp folder.",                      \
    "Check write access and free space in the temp folder.")                                       \
  X(525, "avisdtl200", BUILD_DOWNLOAD_FAILED,                                                      \
    "The build download failed: no URL gave the manifest, or the build file failed to download "   \
    "or its check.",                                                                               \
    "Check that URL1 and URL2 are reachable from this computer and the proxy settings.")           \
  X(561, "avisdtl201", TAKEACTION_KEY_WRITE_FAILED,                                                \
    "The product was installed but its registry key could not be marked as the suite's.",          \
    "Check the product's registry key and whether self-protection blocked the write.")             \
  X(500, "avisdtl202", DRIVER_INVALID_PARAMETERS,                                                  \
    "The protection product job was started with a URL missing, empty or too long.",               \
    "Check the URLs in the agent's command line.")                                                 \
  X(503, "avisdtl202", DRIVER_GUARD_NOT_CREATED,                                                   \
    "The guard event against a second installation could not be created.",                         \
    "Check the Win32 error in the log; restart the computer if it persists.")                      \
  X(504, "avisdtl202", DRIVER_PROGRAM_FOLDER_UNKNOWN,                                              \
    "The program could not determine its own folder.",                                             \
    "Check the program folder's path and its access rights.")                                      \
  X(505, "avisdtl202", DRIVER_INSTALL_FOLDER_UNKNOWN,                                              \
    "The installation folder beside the client agent was not found.",                              \
    "Check that the client agent is installed and its App Paths key in the registry.")             \
  X(531, "avisdtl202", BUILD_DOWNLOAD_MANIFEST_UNREADABLE,                                         \
    "The manifest vexadef.ini was fetched but a value is missing or unusable.",                    \
    "Check vexadef.ini on the server: file name, length and MD5 values.")                          \
  X(551, "avisdtl202", INSTALLER_CODE_551,                                                         \
    "An installer code this version never sets; the record table keeps its detail key.",           \
    "Look at the log of the run that wrote the record.")                                           \
  X(552, "avisdtl202", INSTALLER_NOT_STARTED,                                                      \
    "The setup file could not be started, neither directly nor through the shell.",                \
    "Check that the setup file in the build folder exists and may run (antivirus, policy).")       \
  X(558, "avisdtl202", INSTALLER_CODE_558,                                                         \
    "An installer code this version never sets; the record table keeps its detail key.",           \
    "Look at the log of the run that wrote the record.")
