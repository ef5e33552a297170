/*
 * Works out how much disk space a download needs and which drive root to ask about. Sizes are
 * 64-bit, and the root is given back as an ANSI string.
 */
#include "download/free_space_request.h"

#include <cwchar>

ULONGLONG RequiredFreeSpace(ULONGLONG fileLength) { return 2 * fileLength; }

LONGLONG RemainingFreeSpaceEstimate(ULONGLONG fileLength, ULONGLONG existingLength) {
  // The subtraction is signed, so a file on disk longer than the record gives a negative figure:
  // 100 and 150 give -100.
  return 2 * (static_cast<LONGLONG>(fileLength) - static_cast<LONGLONG>(existingLength));
}

bool GetDriveRootAnsi(const wchar_t* folder, char* root, size_t rootSize) {
  if (folder == nullptr || root == nullptr || rootSize == 0) return false;
  root[0] = '\0';
  const wchar_t* backslash = std::wcschr(folder, L'\\');
  if (backslash == nullptr) return false;
  // The count includes the backslash, so "C:\x" converts 3 characters.
  int length = static_cast<int>(backslash - folder) + 1;
  // Clamped so the cast to int cannot wrap, and one byte is held back for the terminator.
  if (rootSize > 0x7fffffff) rootSize = 0x7fffffff;
  int written = ::WideCharToMultiByte(CP_ACP, 0, folder, length, root,
                                      static_cast<int>(rootSize) - 1, nullptr, nullptr);
  if (written <= 0) {
    root[0] = '\0';
    return false;
  }
  root[written] = '\0';
  return true;
}
