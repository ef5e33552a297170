// The result files a run leaves in the program folder, read as they are now
// (never changed): vexabldn.ini, SPResult.ini, UPResult.ini, INSTSTS.JSON,
// InstAct.lst, config\vexaadv.ini and the reboot marker InstRes.LST.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct IniValue {
  bool present = false;
  std::wstring text;
};

struct FolderFiles {
  IniValue errorResult;    // vexabldn.ini [ERROR] RESULT
  IniValue installResult;  // vexabldn.ini [INSTALL] RESULT
  IniValue spResult;       // SPResult.ini [UPGRD_RESULT_INFO] InstallResult
  IniValue upResult;       // UPResult.ini [UPGRD_RESULT_INFO] InstallResult
  bool statusRecordPresent = false;
  bool statusRecordEcdKnown = false;
  DWORD statusRecordEcd = 0;                 // INSTSTS.JSON "ecd"
  std::vector<std::wstring> installActions;  // InstAct.lst entries, oldest first
  IniValue downloadStart;                    // vexaadv.ini avdlstart
  IniValue downloadEnd;                      // vexaadv.ini avdlend
  bool rebootMarkerPresent = false;          // InstRes.LST
  std::vector<std::wstring> notes;           // files that exist but could not be read
};

// Reads the files of programFolder (ending in a backslash or not). Files
// that are absent stay absent; nothing is written.
FolderFiles ReadFolderFiles(const std::wstring& programFolder);
