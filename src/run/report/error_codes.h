// Every error code the program sets, reports or reads, one name for each
// value, grouped by the part of the program that owns it. The values are
// what the client agent reads from the result files, the status record and
// the log: they never change. A code that is no longer set keeps its line,
// marked retired, so that its number is not given to another meaning.
//
// Each list below is written once and makes both the enum the program uses
// and the rows of the code table (code_table.cpp) that explains every code
// to a support person: X(NAME, value, meaning, first check), where the
// meaning is one plain sentence and the first check what to look at first
// when a run ends with the code ("" for a success). Both texts are ASCII.
#pragma once

#include <windows.h>

// The network download library's status of a transfer (read, never set
// here): 101 the file was fetched; 102 to 111 its failures. A build download
// that fails leaves the last of them in vexabldn.ini.
#define VEXA_DOWNLOAD_STATUSES(X)                                                                  \
  X(DOWNLOAD_STATUS_SUCCESS, 101,                                                                  \
    "The file was fetched completely and stored at its local path (in vexabldn.ini: the build "    \
    "was fetched but then failed its check or the signature gate).",                               \
    "")                                                                                            \
  X(DOWNLOAD_STATUS_CONNECT_FAILED, 102,                                                           \
    "No connection: the server name was not resolved, the connection was refused or timed out, "   \
    "or the proxy was unreachable.",                                                               \
    "Check that URL1 and URL2 are reachable from this computer (name, firewall) and the proxy "    \
    "settings.")                                                                                   \
  X(DOWNLOAD_STATUS_INTERNAL_ERROR, 103,                                                           \
    "The download library or WinINet failed inside this computer (session, request handle, out "   \
    "of memory).",                                                                                 \
    "Check that wirenet.dll in the program folder is the suite's and that memory is free; run "    \
    "the job again.")                                                                              \
  X(DOWNLOAD_STATUS_NOT_FOUND, 104, "The server does not have the file (HTTP 404 or 410).",        \
    "Check that the build's files are published on the server under the URL given.")               \
  X(DOWNLOAD_STATUS_SERVER_ERROR, 105,                                                             \
    "The server answered with a 5xx status, or closed or reset the connection without an "         \
    "answer.",                                                                                     \
    "Check that the server is up and its logs for the request.")                                   \
  X(DOWNLOAD_STATUS_INVALID_ARGUMENT, 106,                                                         \
    "The URL or local path was refused by the library: missing, too long, or the URL not http "    \
    "or https.",                                                                                   \
    "Check the URLs the agent passed (http or https, not too long) and the length of the "         \
    "program folder path.")                                                                        \
  X(DOWNLOAD_STATUS_TRANSFER_BROKEN, 107,                                                          \
    "The transfer broke off before all announced bytes came (dropped connection or receive "       \
    "timeout); the bytes received are kept for a resume.",                                         \
    "Check the stability of the network and the proxy's time-outs; the next run resumes.")         \
  X(DOWNLOAD_STATUS_LOCAL_WRITE_FAILED, 108,                                                       \
    "The downloaded file could not be written or moved into place on this computer.",              \
    "Check free disk space and write access to the program folder and its temp\\download folder.") \
  X(DOWNLOAD_STATUS_HTTP_REFUSED, 109,                                                             \
    "The server answered with another HTTP status than 200 or 206 (for example 401 or 403).",      \
    "Check the server's access rules for the build's folder.")                                     \
  X(DOWNLOAD_STATUS_PROXY_AUTH_FAILED, 110,                                                        \
    "The proxy asked for credentials (407) and none or wrong ones were given.",                    \
    "Check the proxy user name and password in the agent's proxy settings.")                       \
  X(DOWNLOAD_STATUS_SECURE_CHANNEL_FAILED, 111,                                                    \
    "The https connection failed: TLS error, or the server's certificate is not valid (unknown "   \
    "authority, wrong name, expired, revoked).",                                                   \
    "Check the server's certificate and this computer's clock and trusted root certificates.")

// The error codes of the jobs.
#define VEXA_ERROR_CODES(X)                                                                        \
  /* The protection product job (install driver). 501 and 502 are also the                         \
     answers of the guard and of the pending-restart test in that job. */                          \
  X(DRIVER_INVALID_PARAMETERS, 500,                                                                \
    "The protection product job was started with a URL missing, empty or too long.",               \
    "Check the URLs in the agent's command line (two URLs of at most 512 characters).")            \
  X(DRIVER_ALREADY_RUNNING, 501,                                                                   \
    "Another installation was running (it holds the guard), so this start did nothing.",           \
    "Wait for the running installation to end, then look at its own result.")                      \
  X(DRIVER_REBOOT_PENDING, 502,                                                                    \
    "The computer has not been restarted since the last installation, so nothing was installed.",  \
    "Restart the computer; the agent then starts the job again.")                                  \
  X(DRIVER_GUARD_NOT_CREATED, 503,                                                                 \
    "The guard event against a second installation could not be created.",                         \
    "Check the Win32 error in the log line before it; restart the computer if it persists.")       \
  X(DRIVER_PROGRAM_FOLDER_UNKNOWN, 504, "The program could not determine its own folder.",         \
    "Check the program folder's path (length, short names) and its access rights.")                \
  X(DRIVER_INSTALL_FOLDER_UNKNOWN, 505,                                                            \
    "The installation folder of the product (beside the client agent) was not found.",             \
    "Check that the client agent is installed and its App Paths key in the registry.")             \
  X(DRIVER_BUILD_INCONSISTENT, 507,                                                                \
    "A build present in the build folder failed its check or the signature gate, so it was not "   \
    "installed.",                                                                                  \
    "Check the build folder's files against vexadef.ini; delete them so that the next run "        \
    "downloads the build again.")                                                                  \
                                                                                                   \
  /* The build download (vexadef.ini and the setup file it names). */                              \
  X(BUILD_DOWNLOAD_INVALID_PARAMETERS, 510,                                                        \
    "The build download was called with an argument missing, or a URL or path too long.",          \
    "Check the length of the URLs and of the program folder path.")                                \
  X(BUILD_DOWNLOAD_NO_PROGRAM_FOLDER, 511,                                                         \
    "The build download could not determine the program folder.",                                  \
    "Check the program folder's path (length, short names) and its access rights.")                \
  X(DOWNLOAD_NO_DISK_SPACE, 522, /* also an agent package that does not fit */                     \
    "The drive of the program folder has not enough free space for the file to download.",         \
    "Free disk space on the program folder's drive (at least the file's length from the "          \
    "manifest).")                                                                                  \
  X(BUILD_DOWNLOAD_FAILED, 525, /* no case could fetch the manifest; the driver's code for any     \
                                   failed download */                                              \
    "The build could not be downloaded: no URL with or without proxy gave the manifest, or the "   \
    "build file failed to download or its check.",                                                 \
    "Check that URL1 and URL2 are reachable from this computer, the proxy settings, and the "      \
    "download status in vexabldn.ini.")                                                            \
  X(BUILD_DOWNLOAD_IMPROPER_PROXY, 526,                                                            \
    "The agent's proxy settings are incomplete or improper, so the downloads through the proxy "   \
    "were not tried.",                                                                             \
    "Check the proxy server, port and credentials in the agent's proxy settings.")                 \
  X(BUILD_DOWNLOAD_MANIFEST_UNREADABLE, 531,                                                       \
    "The manifest vexadef.ini was fetched but a value is missing or unusable (file name, length, " \
    "MD5).",                                                                                       \
    "Check vexadef.ini on the server: its section, file name, length and MD5 values.")             \
                                                                                                   \
  /* The single-file download (manifests and packages of the agent's jobs). */                     \
  X(FILE_DOWNLOAD_INVALID_PARAMETERS, 520, /* missing argument, or a URL or path too long */       \
    "A file download was called with an argument missing, or a URL or local path too long.",       \
    "Check the length of the URLs and of the program folder path.")                                \
  X(FILE_DOWNLOAD_NO_PROGRAM_FOLDER, 521,                                                          \
    "The file download could not determine the program folder.",                                   \
    "Check the program folder's path (length, short names) and its access rights.")                \
  X(FILE_DOWNLOAD_MISSING_ARGUMENT, 580,                                                           \
    "A file download was called without its first URL or local path.",                             \
    "Check the URLs in the agent's command line.")                                                 \
  X(FILE_DOWNLOAD_FAILED, 581,                                                                     \
    "The file could not be downloaded from either URL, with or without proxy.",                    \
    "Check that URL1 and URL2 are reachable from this computer and the proxy settings; the log "   \
    "names each download status.")                                                                 \
                                                                                                   \
  /* The network download library itself. */                                                       \
  X(DOWNLOAD_LIBRARY_NOT_LOADED, 523,                                                              \
    "The network download library wirenet.dll could not be loaded from the program folder.",       \
    "Check that wirenet.dll is present in the program folder and not blocked.")                    \
  X(DOWNLOAD_LIBRARY_ENTRY_POINT_MISSING, 524,                                                     \
    "The network download library lacks one of its entry points (wrong or old wirenet.dll).",      \
    "Check the version of wirenet.dll in the program folder; repair the client agent.")            \
  X(DOWNLOAD_WORK_FOLDER_FAILED, 800,                                                              \
    "The download work folder temp\\download in the program folder could not be created.",         \
    "Check write access and free space in the program folder.")                                    \
                                                                                                   \
  /* The installer run and its result. */                                                          \
  X(INSTALLER_INVALID_PARAMETERS, 550,                                                             \
    "The setup was not started: its path, arguments or URLs were missing or too long.",            \
    "Check the length of the program folder, build name and installation folder paths.")           \
  X(INSTALLER_NOT_STARTED, 552, /* neither launcher could start the setup */                       \
    "The setup file could not be started, neither directly nor through the shell.",                \
    "Check that the setup file in the build folder exists and may run (antivirus, policy).")       \
  X(INSTALLER_RESULT_FOLDER_UNKNOWN, 554,                                                          \
    "Neither the client agent folder nor the system folder was known to find the setup's result "  \
    "file.",                                                                                       \
    "Check the client agent's App Paths key in the registry.")                                     \
  X(INSTALLER_RESULT_UNREADABLE, 555, /* INSTSTS.JSON missing or unreadable */                     \
    "The setup ran but left no readable result: INSTSTS.JSON missing, not written in this run, "   \
    "not "                                                                                         \
    "JSON, or without an unsigned \"ecd\".",                                                       \
    "Check INSTSTS.JSON in the client agent folder and the setup's own log.")                      \
  X(INSTALLER_SETUP_FAILED, 557, /* one of the failure exit codes */                               \
    "The setup ended with an exit code that says it could not prepare its own files (125, 127, "   \
    "128, 130, 131 or 5001).",                                                                     \
    "Check free space and the temp folder on the system drive, then the setup file's "             \
    "integrity.")                                                                                  \
                                                                                                   \
  /* The post-install actions (TakeAction). */                                                     \
  X(TAKEACTION_KEY_WRITE_FAILED, 561,                                                              \
    "The product's registry key could not be marked as the suite's (CType or "                     \
    "AdminConsoleVersion), or the suite version was unknown.",                                     \
    "Check the product's registry key and whether self-protection blocked the write.")             \
  X(TAKEACTION_OTHER_EDITION_REMOVED, 562,                                                         \
    "Another edition of the product was found and removed with its uninstaller and the cleaner; "  \
    "a restart is required.",                                                                      \
    "Restart the computer; the agent then installs the product.")                                  \
  X(TAKEACTION_UNKNOWN_RESULT, 563,                                                                \
    "The setup reported a result this program has no handling for.",                               \
    "Look up the installation result in the log (INSTALLATION RESULT) and the setup's own log.")   \
  X(TAKEACTION_ALREADY_MANAGED, 564,                                                               \
    "The installed product already belongs to the suite; its missing registry marks were added.",  \
    "")                                                                                            \
  X(TAKEACTION_INSTALLED_AGENT_NOT_RESTARTED, 565,                                                 \
    "The product was installed, but the command that restarts the client agent could not be "      \
    "started.",                                                                                    \
    "Check that vexasrvc.exe is in the program folder; restart the client agent service.")         \
  X(TAKEACTION_FAILED_REBOOT, 566,                                                                 \
    "The installation failed and the computer must be restarted (result 126).",                    \
    "Restart the computer and look at the setup's own log if the next run fails again.")           \
  X(TAKEACTION_REBOOT_REQUIRED, 567,                                                               \
    "The product was installed but needs a restart to complete (result 110).",                     \
    "Restart the computer.")                                                                       \
  X(TAKEACTION_INSTALLED, 568, "The product was installed and the client agent restarted.", "")    \
  X(TAKEACTION_SELF_PROTECTION_REBOOT, 703,                                                        \
    "A restart is required because the product's self-protection is running (result 138).",        \
    "Restart the computer.")                                                                       \
  X(TAKEACTION_SETUP_CORRUPT, 704,                                                                 \
    "The setup reported that its own file is corrupt (result 117).",                               \
    "Delete the build folder's setup file so that the next run downloads it again; check the "     \
    "file on the server.")                                                                         \
                                                                                                   \
  /* The client-agent jobs (service packs, upgrade and migration, relay                            \
     upgrade, minor upgrade). */                                                                   \
  X(CA_INVALID_PARAMETERS, 570, "A client-agent job was called without its URLs.",                 \
    "Check the URLs in the agent's command line.")                                                 \
  X(CA_INVALID_INSTALL_ID, 571, "The command line named a job (install ID) that does not exist.",  \
    "Check the switch in the agent's command line (install IDs 1, 2, 3, 4, 7).")                   \
  X(CA_FOLDER_UNKNOWN, 572, /* the program or the agent's download folder */                       \
    "The program folder or the agent's download folder is unknown, or a path in it is too long.",  \
    "Check the program folder's path and the agent's download folder.")                            \
  X(CA_NOT_STARTED, 573, /* the setup or executable did not start, or                              \
                            clagnt.dat could not be prepared */                                    \
    "The downloaded setup or executable did not start, or the tenant configuration clagnt.dat "    \
    "could not be prepared.",                                                                      \
    "Check the Win32 error in the log and that the file may run (antivirus, policy).")             \
  X(CA_ALREADY_RUNNING, 574, /* another installation holds the guard */                            \
    "Another installation was running (it holds the guard), so this job did nothing.",             \
    "Wait for the running installation to end; the agent starts the job again.")                   \
  X(CA_REBOOT_PENDING, 575,                                                                        \
    "The computer has not been restarted since the last installation, so the job did nothing.",    \
    "Restart the computer; the agent then starts the job again.")                                  \
  X(CA_GUARD_NOT_CREATED, 576,                                                                     \
    "The guard event against a second installation could not be created.",                         \
    "Check the Win32 error in the log line before it; restart the computer if it persists.")       \
                                                                                                   \
  /* Manifests of the service packs, agent packages and minor upgrades. */                         \
  X(MANIFEST_ERROR_INVALID_PARAMETERS, 590,                                                        \
    "A manifest was read with an argument missing or too long.",                                   \
    "Check the length of the program folder path.")                                                \
  X(MANIFEST_ERROR_READ_FAILED, 591, /* a value missing or not a plain file name */                \
    "A value of the manifest is missing, or its file name is not a plain program name.",           \
    "Check the manifest on the server (capatch.ini, caspatch.ini, minupg.ini or the agent's): "    \
    "its file name, length, CRC and MD5 values.")                                                  \
                                                                                                   \
  /* The consistency check of a downloaded file. The service pack, the agent                       \
     setup and the minor-upgrade pack are held from their check until they                         \
     have started and pass the signature gate after it: one that cannot be                         \
     held is 602, one that the gate refuses 607 (not the program published). */                    \
  X(CONSISTENCY_ERROR_INVALID_PARAMETERS, 601,                                                     \
    "The file check was called without the file or its manifest record.",                          \
    "Look at the log lines before it for the step that failed.")                                   \
  X(CONSISTENCY_ERROR_OPEN_FAILED, 602,                                                            \
    "The downloaded file could not be opened or held for its check.",                              \
    "Check whether another program (antivirus) holds or removed the file.")                        \
  X(CONSISTENCY_ERROR_LENGTH_MISMATCH, 603,                                                        \
    "The downloaded file's length differs from the manifest's.",                                   \
    "Check the file on the server against its manifest; a proxy may have changed it.")             \
  X(CONSISTENCY_ERROR_CRC_FAILED, 604, "The file's CRC-32 could not be computed (read failed).",   \
    "Check the disk and whether another program holds the file.")                                  \
  X(CONSISTENCY_ERROR_CRC_MISMATCH, 605,                                                           \
    "The downloaded file's CRC-32 differs from the manifest's.",                                   \
    "Check the file on the server against its manifest; a proxy may have changed it.")             \
  X(CONSISTENCY_ERROR_MD5_FAILED, 606,                                                             \
    "The file's MD5 could not be computed: it could not be opened for reading alone, or a read "   \
    "failed.",                                                                                     \
    "Check whether another program holds the file open for writing.")                              \
  X(CONSISTENCY_ERROR_MD5_MISMATCH, 607, /* also a SHA-256 that differs or is no digest */         \
    "The file's MD5 or SHA-256 differs from the manifest's, or the signature gate refused the "    \
    "file.",                                                                                       \
    "Check the file on the server against its manifest and that it is the suite's signed file.")

// Installation results the product's setup reports (its exit code or the
// "ecd" of INSTSTS.JSON) that have a handling of their own.
#define VEXA_INSTALL_RESULTS(X)                                                                  \
  X(INSTALL_RESULT_INSTALLED, 1,                                                                 \
    "The product was installed; the program marks its registry key and restarts the client "     \
    "agent.",                                                                                    \
    "")                                                                                          \
  X(INSTALL_RESULT_OTHER_EDITION_MAYBE, 102,                                                     \
    "Another edition may be installed: a product of the suite gets its marks completed, any "    \
    "other is removed and a restart is required.",                                               \
    "Look at the error code that followed (564 or 562); after 562 restart the computer.")        \
  X(INSTALL_RESULT_OTHER_EDITION, 106,                                                           \
    "Another edition is installed: it is removed with its uninstaller and the cleaner, and a "   \
    "restart is required.",                                                                      \
    "Restart the computer; the agent then installs the product.")                                \
  X(INSTALL_RESULT_UNINSTALL_FAILED, 109,                                                        \
    "The setup could not remove a previous version; handled as another edition that may be "     \
    "installed.",                                                                                \
    "Look at the error code that followed (564 or 562); after 562 restart the computer.")        \
  X(INSTALL_RESULT_REBOOT_REQUIRED, 110, "The product was installed but needs a restart.",       \
    "Restart the computer.")                                                                     \
  X(INSTALL_RESULT_SETUP_CORRUPT, 117, "The setup file is corrupt.",                             \
    "Delete the build folder's setup file so that the next run downloads it again; check the "   \
    "file on the server.")                                                                       \
  X(INSTALL_RESULT_FAILED_REBOOT, 126, "The installation failed and needs a restart.",           \
    "Restart the computer and look at the setup's own log if the next run fails again.")         \
  X(INSTALL_RESULT_OTHER_EDITION_134, 134, "Another edition may be installed (handled as 102).", \
    "Look at the error code that followed (564 or 562); after 562 restart the computer.")        \
  X(INSTALL_RESULT_SELF_PROTECTION_REBOOT, 138,                                                  \
    "A restart is required because the product's self-protection is running.",                   \
    "Restart the computer.")

// Exit codes with which the setup file reports that it could not prepare its
// own files (temporary folder, extraction, installation data); the run ends
// with INSTALLER_SETUP_FAILED. The names are the code table's only.
#define VEXA_SETUP_FAILURE_EXIT_CODES(X)                                                   \
  X(SETUP_EXIT_125, 125,                                                                   \
    "The setup could not prepare its own files (recorded with the disk-space failures).",  \
    "Check free space and the temp folder on the system drive.")                           \
  X(SETUP_TEMP_PATH_UNKNOWN, 127, "The setup could not retrieve the temp folder path.",    \
    "Check the TEMP and TMP variables of the account that runs the agent.")                \
  X(SETUP_TEMP_FOLDER_NOT_CREATED, 128,                                                    \
    "The setup could not create a temp folder with a unique name.",                        \
    "Check write access and free space in the temp folder.")                               \
  X(SETUP_EXTRACTION_FAILED, 130,                                                          \
    "The setup could not extract to the temp folder (for example not enough disk space).", \
    "Free disk space on the system drive and check the temp folder.")                      \
  X(SETUP_DATA_CORRUPT, 131, "The setup's installation data file is corrupt.",             \
    "Delete the build folder's setup file so that the next run downloads it again.")       \
  X(SETUP_EXIT_5001, 5001, "The setup could not prepare its own files (exit code 5001).",  \
    "Look at the setup's own log; check free space and the temp folder.")

// The enumerator of one list entry, and its value alone.
#define VEXA_CODE_ENUMERATOR(name, value, meaning, firstCheck) name = value,
// Applied to a list, each entry becomes its value and a comma, with the name and both texts
// dropped, so no identifier is declared. For example,
// VEXA_SETUP_FAILURE_EXIT_CODES(VEXA_CODE_VALUE) expands to 125, 127, 128, 130, 131, 5001, and the
// trailing comma is accepted inside a brace initializer. This is how a list whose names belong
// only to the code table can still give its numbers.
#define VEXA_CODE_VALUE(name, value, meaning, firstCheck) value,

// One unnamed, unscoped enumeration with the fixed underlying type DWORD. Its enumerators
// therefore sit in the enclosing scope and convert to DWORD without a cast, so they can be
// compared with values read from vexabldn.ini, the result files or the download library. C++
// rejects a name declared twice in one scope. It accepts two enumerators with the same value, so a
// number reused across the two lists would not be caught here. As written, the statuses (101 to
// 111) and the error codes (500 to 800) do not overlap.
enum : DWORD {
  // Each X entry expands to NAME = value, so X(DRIVER_ALREADY_RUNNING, 501, ...) becomes
  // DRIVER_ALREADY_RUNNING = 501,. Every enumerator carries its explicit number, so the order of
  // the lines does not matter. Some lists are out of ascending order, such as 531 before 520 and
  // 800 before 550, and their values are still unchanged. The comma left after the last entry is a
  // trailing comma that an enumerator list allows.
  VEXA_DOWNLOAD_STATUSES(VEXA_CODE_ENUMERATOR) VEXA_ERROR_CODES(VEXA_CODE_ENUMERATOR)
};

// The installation results get their own unnamed DWORD enumeration. Their values 102, 106, 109 and
// 110 are the same numbers as download statuses, for example INSTALL_RESULT_OTHER_EDITION_MAYBE
// and DOWNLOAD_STATUS_CONNECT_FAILED are both 102. A bare number therefore means nothing until it
// is known whether it came from the setup's exit code or "ecd" or from a transfer. The setup
// failure exit codes (125 to 5001) get no enumerators at all, so their SETUP_ names are not
// declared.
enum : DWORD { VEXA_INSTALL_RESULTS(VEXA_CODE_ENUMERATOR) };
