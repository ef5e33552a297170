/*
 * Names a download's two work files after a hash of its URL and local path, and keeps the work
 * folder as process-wide state shared by every call. SetWorkFolder must run before BuildWorkFiles
 * for the names to land there and count as resumable; otherwise they go beside the local path.
 * DiscardAllWorkFiles lists the work folder and deletes only names shaped exactly like the ones
 * BuildWorkFiles makes.
 */
#include "work_files.h"

#include <cwchar>
#include <cwctype>

#include "platform/scoped_types.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "trace.h"

namespace {

// "wn" + 16 hexadecimal digits + ".part" or ".rsum".
constexpr wchar_t kPrefix[] = L"wn";
constexpr wchar_t kDataSuffix[] = L".part";
constexpr wchar_t kResumeSuffix[] = L".rsum";
// 2 + 16 + 5 = 23 characters; both suffixes are five long, which is why one length check covers
// both names.
constexpr size_t kNameLength = 2 + 16 + 5;

wchar_t g_workFolder[MAX_PATH];  // with a final backslash, or empty

// Each character is xored into the hash, which is then multiplied; with folding, local paths that
// differ only in letter case give the same name.
unsigned long long HashText(unsigned long long hash, const wchar_t* text, bool foldCase) {
  for (; *text != L'\0'; ++text) {
    wchar_t c = foldCase ? static_cast<wchar_t>(std::towupper(*text)) : *text;
    hash = (hash ^ static_cast<unsigned long long>(c)) * 1099511628211ULL;
  }
  return hash;
}

bool IsOwnFileName(const wchar_t* name) {
  // Only the exact shape counts: the prefix, hex digits at positions 2 to 17, then a suffix
  // compared without case.
  if (std::wcslen(name) != kNameLength || std::wcsncmp(name, kPrefix, 2) != 0) return false;
  for (size_t i = 2; i < 18; ++i) {
    if (!std::iswxdigit(name[i])) return false;
  }
  return _wcsicmp(name + 18, kDataSuffix) == 0 || _wcsicmp(name + 18, kResumeSuffix) == 0;
}

// The folder part of path, with its final backslash.
bool FolderOf(const wchar_t* path, wchar_t* folder, size_t capacity) {
  const wchar_t* slash = std::wcsrchr(path, L'\\');
  const wchar_t* other = std::wcsrchr(path, L'/');
  // Whichever separator comes last wins, so for C:\a/b.txt the folder is C:\a/.
  if (other != nullptr && (slash == nullptr || other > slash)) slash = other;
  if (slash == nullptr) {
    folder[0] = L'\0';  // the current folder
    return true;
  }
  size_t length = static_cast<size_t>(slash - path) + 1;
  // The folder plus its terminator must fit in capacity.
  if (length >= capacity) return false;
  std::wmemcpy(folder, path, length);
  folder[length] = L'\0';
  return true;
}

}  // namespace

bool SetWorkFolder(const wchar_t* folder) {
  g_workFolder[0] = L'\0';
  if (folder == nullptr || folder[0] == L'\0') return true;
  wchar_t candidate[MAX_PATH];
  if (!CopyWide(candidate, MAX_PATH, folder) || !AppendBackslash(candidate, MAX_PATH) ||
      std::wcslen(candidate) + kNameLength >= MAX_PATH) {
    TraceFailure(L"work folder path too long, not used", ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  CopyWide(g_workFolder, MAX_PATH, candidate);
  return true;
}

bool BuildWorkFiles(const wchar_t* url, const wchar_t* localPath, WorkFiles* files) {
  unsigned long long hash = HashText(14695981039346656037ULL, url, false);
  // The URL keeps its case and only the local path is folded; an extra multiply separates the two
  // texts.
  hash = HashText(hash * 1099511628211ULL, localPath, true);
  wchar_t folder[MAX_PATH];
  files->resumable = g_workFolder[0] != L'\0';
  if (files->resumable) {
    CopyWide(folder, MAX_PATH, g_workFolder);
  } else if (!FolderOf(localPath, folder, MAX_PATH)) {
    return false;
  }
  // The two 32-bit halves are printed as 8 hex digits each, giving the 16 digits IsOwnFileName
  // expects.
  unsigned high = static_cast<unsigned>(hash >> 32), low = static_cast<unsigned>(hash);
  return FormatWide(files->data, MAX_PATH, L"%s%s%08X%08X%s", folder, kPrefix, high, low,
                    kDataSuffix) > 0 &&
         FormatWide(files->resume, MAX_PATH, L"%s%s%08X%08X%s", folder, kPrefix, high, low,
                    kResumeSuffix) > 0;
}

void DeleteWorkFiles(const WorkFiles& files) {
  ::DeleteFileW(files.data);
  ::DeleteFileW(files.resume);
}

bool DiscardAllWorkFiles() {
  // With no work folder nothing resumable was kept, so there is nothing to discard.
  if (g_workFolder[0] == L'\0') return true;
  wchar_t pattern[MAX_PATH];
  // The pattern only narrows the listing to the prefix; IsOwnFileName makes the real choice.
  if (FormatWide(pattern, MAX_PATH, L"%s%s*", g_workFolder, kPrefix) < 0) return false;
  WIN32_FIND_DATAW found;
  ScopedFindHandle find(::FindFirstFileW(pattern, &found));
  if (!find) {
    DWORD error = ::GetLastError();
    // A missing folder, or no match, means there is nothing to delete.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    TraceFailure(L"cannot list the work folder", error);
    return false;
  }
  bool allDeleted = true;
  do {
    // Subdirectories and other files that merely start with the prefix are left alone.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !IsOwnFileName(found.cFileName)) {
      continue;
    }
    wchar_t path[MAX_PATH];
    if (FormatWide(path, MAX_PATH, L"%s%s", g_workFolder, found.cFileName) < 0 ||
        !::DeleteFileW(path)) {
      TraceFailure(L"cannot delete a work file", ::GetLastError());
      allDeleted = false;
    }
  } while (::FindNextFileW(find.get(), &found));
  return allDeleted;
}
