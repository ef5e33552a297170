// The install actions that have a message in the install-action list
// "InstAct.lst", written once for the list's writer (install_action_text.cpp)
// and for the code table that explains them (src/run/report/code_table.cpp):
// X(number, string id, NAME, English text, meaning, first check).
// The English text is the built-in fallback of the resource module's string
// (the list adds CR LF); "%s" stands for the product name. The meaning says
// when the program writes the line, the first check what to look at first
// when a run's list ends with it ("" when the line reports progress). All
// texts are ASCII.
#pragma once

// Each entry passes six arguments to X, so every X given here must take all six even if it uses
// only some. The numbers are not contiguous: 25 and 26 have no entry, and 127 to 131 match the
// setup exit codes of the same value, so a lookup by number has to search the entries rather than
// index from 10. String ids are not unique either: 128 and 129 both use 4017 with the same text,
// and entries 29 to 33 take ids from other ranges (3155 to 3158, and 111). The last entry has no
// trailing backslash, which ends the macro.
#define VEXA_INSTALL_ACTIONS(X)                                                                    \
  X(10, 4001, DOWNLOADING, "Downloading %s Build.", "the download of the build started.", "")      \
  X(11, 4002, DOWNLOADED, "Downloading %s Build Successful.",                                      \
    "the build was downloaded and passed its checks.", "")                                         \
  X(12, 4003, DOWNLOAD_FAILED, "Downloading %s Build failed.",                                     \
    "the build download failed (a build file that failed with status 102 to 105 has its cause on " \
    "the line before).",                                                                           \
    "Check the download status in vexabldn.ini and that URL1 and URL2 are reachable.")             \
  X(13, 4004, INSTALL_PATH_NOT_FOUND, "Installation path not found.",                              \
    "the installation folder beside the client agent was not found (error 505).",                  \
    "Check that the client agent is installed and its App Paths key in the registry.")             \
  X(14, 4005, CALLING_INSTALLATION, "Calling %s Installation.", "the setup is about to start.",    \
    "")                                                                                            \
  X(15, 4006, RESULT_NOT_FOUND, "%s Installation Result not found.",                               \
    "not written by this version of the program.", "Look at the lines around it in the log.")      \
  X(16, 4007, INSTALL_SUCCESSFUL, "%s Installation Successful.",                                   \
    "the setup reported the product installed and its registry key was marked.", "")               \
  X(17, 4008, INSTALL_FAILED, "%s Installation Failed.",                                           \
    "the setup reported a corrupt setup file (117), a failure needing a restart (126) or an "      \
    "unknown result.",                                                                             \
    "Look up the installation result in vexabldn.ini (INSTALL) and the setup's own log.")          \
  X(18, 4009, UNINSTALLING_PREVIOUS, "UnInstalling Previous version.",                             \
    "not written by this version of the program.", "")                                             \
  X(19, 4010, UNINSTALL_CALLED, "UnInstallation call successful.",                                 \
    "the uninstaller of another edition of the product was started.", "")                          \
  X(20, 4011, UNINSTALL_FAILED, "UnInstalling Previous version failed.",                           \
    "the uninstaller of another edition could not be started, or its folder was refused.",         \
    "Check the other edition's product folder and uninstaller; remove it by hand if needed.")      \
  X(21, 4012, CALLING_CLEANER, "Calling CVClean.",                                                 \
    "the cleaner that removes another edition is being fetched and started.", "")                  \
  X(22, 4013, CLEANER_NOT_FOUND, "CVClean not found.",                                             \
    "not written by this version of the program.", "Look at the lines around it in the log.")      \
  X(23, 4014, REBOOT_REQUIRED, "Reboot Required.",                                                 \
    "the installation result requires a restart of the computer.", "Restart the computer.")        \
  X(24, 4015, NO_DISK_SPACE, "Disk space not avalible.",                                           \
    "the drive has not enough free space for the build to download (error 522).",                  \
    "Free disk space on the program folder's drive.")                                              \
  X(27, 4020, SELF_PROTECTION_REBOOT, "Reboot required. Self Protection is running.",              \
    "the setup asks for a restart because the product's self-protection runs (result 138).",       \
    "Restart the computer.")                                                                       \
  X(28, 4021, SETUP_CORRUPT, "Setup file is corrupt.",                                             \
    "the setup reported its own file corrupt (result 117).",                                       \
    "Delete the build folder's setup file so that the next run downloads it again.")               \
  X(29, 3155, NETWORK_CONNECTIVITY_ERROR, "Network connectivity error.",                           \
    "the build file's download failed with download status 102 (no connection).",                  \
    "Check that URL1 and URL2 are reachable from this computer and the proxy settings.")           \
  X(30, 3156, INTERNAL_NETWORK_ERROR, "Internal network error.",                                   \
    "the build file's download failed with download status 103 (the library failed).",             \
    "Check wirenet.dll in the program folder; run the job again.")                                 \
  X(31, 3157, SERVER_FILE_NOT_FOUND, "Server file not found.",                                     \
    "the build file's download failed with download status 104 (not on the server).",              \
    "Check that the build's files are published on the server under the URL given.")               \
  X(32, 3158, SERVER_DOWN, "Server is down.",                                                      \
    "the build file's download failed with download status 105 (server error).",                   \
    "Check that the server is up and its logs for the request.")                                   \
  X(33, 111, RESTARTING_AUTOMATICALLY, "Restarting automatically.",                                \
    "the agent's settings ask for a restart without the user's consent; the computer restarts.",   \
    "")                                                                                            \
  X(127, 4016, TEMP_PATH_UNKNOWN, "Unable to retrieve temp folder path.",                          \
    "the setup ended with exit code 127.",                                                         \
    "Check the TEMP and TMP variables of the account that runs the agent.")                        \
  X(128, 4017, TEMP_FOLDER_NOT_CREATED, "Unable to create temp folder with unique name.",          \
    "the setup ended with exit code 128.",                                                         \
    "Check write access and free space in the temp folder.")                                       \
  X(129, 4017, TEMP_FOLDER_NOT_CREATED_129, "Unable to create temp folder with unique name.",      \
    "not written by this version of the program (exit code 129 is not filtered).",                 \
    "Check write access and free space in the temp folder.")                                       \
  X(130, 4018, EXTRACTION_FAILED, "Unable to extract to temp folder / Insufficient disk space.",   \
    "the setup ended with exit code 130.",                                                         \
    "Free disk space on the system drive and check the temp folder.")                              \
  X(131, 4019, INSTALLATION_DATA_CORRUPT, "Installation data file is corrupt.",                    \
    "the setup ended with exit code 131.",                                                         \
    "Delete the build folder's setup file so that the next run downloads it again.")
