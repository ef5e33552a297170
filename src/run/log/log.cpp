#include "run/log/log.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/resolved_path.h"
#include "platform/scoped_types.h"
#include "platform/trusted_owner.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"

const wchar_t kLogTag[] = L"vexabldn.exe";

namespace {

struct LogSettings {
  wchar_t logPath[MAX_PATH] = {};
  wchar_t backupPath[MAX_PATH] = {};
  DWORD levelMask = 0;
  DWORD sizeLimit = 0;
};

LogSettings g_settings;
CriticalSection g_logLock;  // serialises opening, rotating and writing

LogStamp g_stamp = {false, {}, 0};

const wchar_t* LevelWord(DWORD level) {
  if (level & LOG_LEVEL_DEBUG) return L"[DEBUG]";
  if (level & LOG_LEVEL_INFO) return L"[INFO]";
  if (level & LOG_LEVEL_ERROR) return L"[ERROR]";
  return L"[WARN]";
}

// The file name part of a source path. Compilers other than Microsoft's give
// forward slashes in __FILE__, so both separators end a folder.
const char* SourceFileName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

// The log is shared by every process of the program that logs to the same
// file. Each line reaches the file in one write on a handle opened for
// appending only, so the system places it at the end of the file as a whole
// and a line of another process can neither overwrite nor split it; the
// size check, the rotation and the write run under a named mutex of the log
// file, so two processes never both rotate.
constexpr DWORD kLogMutexWaitMs = 2000;

// FNV-1a over the upper-cased path: one name for one file however it is spelt.
unsigned long long PathHash(const wchar_t* path) {
  unsigned long long hash = 14695981039346656037ULL;
  for (const wchar_t* p = path; *p != L'\0'; ++p) {
    wchar_t c = *p == L'/' ? L'\\' : *p;
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    hash = (hash ^ static_cast<unsigned>(c)) * 1099511628211ULL;
  }
  return hash;
}

// What the log's mutex grants: SYSTEM and the Administrators group every
// right, everyone else only the reading of its owner and access list. Not
// SYNCHRONIZE: waiting on a mutex takes it, and no other account may stall
// the log.
constexpr DWORD kLogMutexOthersRights = READ_CONTROL;

// Opens (or creates) the mutex of the log file at path: in the global
// namespace so that services and user sessions share it, else in the
// session's. A mutex of that name that another account made first (its
// owner is not trusted, or cannot be read) is not used: the next namespace
// is tried. Null when neither can be had; the appends stay whole then.
// *refusals gets a sentence for each mutex found and not used, for the log
// (which cannot log from here).
HANDLE OpenLogMutex(const wchar_t* path, std::wstring* refusals) {
  ScopedLocalMem descriptor;
  DWORD error = ERROR_SUCCESS;
  if (!BuildSharedObjectDescriptor(MUTEX_ALL_ACCESS, kLogMutexOthersRights, &descriptor, &error)) {
    refusals->append(
        FormatWideString(L"Building the log mutex's security failed - Error Code (%lu).", error));
    return nullptr;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
  for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
    wchar_t name[64] = {};
    if (!BuildLogMutexName(path, space, name, 64)) return nullptr;
    ScopedHandle mutex(::CreateMutexW(&attributes, FALSE, name));
    if (!mutex) continue;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return mutex.release();
    std::wstring owner;
    const wchar_t* step = L"";
    const OwnerVerdict verdict = JudgeKernelObjectOwner(mutex.get(), &owner, &error, &step);
    if (verdict == OwnerVerdict::kTrusted) return mutex.release();
    if (verdict == OwnerVerdict::kUntrusted) {
      refusals->append(FormatWideString(
          L"The log mutex (%s) is owned by (%s), not a trusted account: not used - Error Code "
          L"(%lu). ",
          name, owner.c_str(), static_cast<DWORD>(ERROR_INVALID_OWNER)));
    } else {
      refusals->append(FormatWideString(
          L"The log mutex (%s): %s failed - Error Code (%lu): not used. ", name, step, error));
    }
  }
  return nullptr;
}

// Holds the log file's mutex for one line. A mutex left by a process that
// ended while holding it is taken over; one held too long is given up for
// the rest of the process, so a stuck or hostile holder slows one line only.
class LogFileLock {
 public:
  LogFileLock(HANDLE mutex, bool* usable) {
    if (mutex == nullptr || !*usable) return;
    DWORD wait = ::WaitForSingleObject(mutex, kLogMutexWaitMs);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
      held_ = mutex;
    } else {
      *usable = false;
    }
  }
  ~LogFileLock() {
    if (held_ != nullptr) ::ReleaseMutex(held_);
  }
  LogFileLock(const LogFileLock&) = delete;
  LogFileLock& operator=(const LogFileLock&) = delete;

 private:
  HANDLE held_ = nullptr;
};

// The mutex of the process's own log file, kept for the process's life.
struct OwnLogMutex {
  wchar_t path[MAX_PATH] = {};
  ScopedHandle mutex;
  bool usable = true;
  std::wstring refusals;  // not yet written to the log
};
OwnLogMutex g_ownMutex;

// Whether an open file is a link (a reparse point, which was opened as
// itself) or one of several names of the same file (a hard link): the log
// writes through neither, or a link planted in the log's folder would have
// the program write, as SYSTEM, into the file it points at.
bool IsLinkOrSharedName(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!::GetFileInformationByHandle(file, &information)) return true;
  return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
         information.nNumberOfLinks > 1;
}

// Opens the log for appending, never through a link: a reparse point is
// opened as itself and refused, and so is a file with another name or one
// whose resolved path is not the one asked for.
HANDLE OpenForAppend(const wchar_t* path) {
  ScopedHandle file(::CreateFileW(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
  if (!file || IsLinkOrSharedName(file.get()) || !IsTheNamedEntry(file.get(), path)) {
    return INVALID_HANDLE_VALUE;
  }
  return file.release();
}

// Clears the backup's name for the rotation. A link there is removed as the
// link (a folder link with RemoveDirectory, a file link with DeleteFile),
// never followed; a real folder cannot be removed, so the rotation is left.
bool ClearBackupName(const wchar_t* backup) {
  const DWORD attributes = ::GetFileAttributesW(backup);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return isFolder ? ::RemoveDirectoryW(backup) != FALSE : ::DeleteFileW(backup) != FALSE;
  }
  if (isFolder) return false;
  ::SetFileAttributesW(backup, FILE_ATTRIBUTE_NORMAL);
  return ::DeleteFileW(backup) != FALSE;
}

bool AppendLine(const wchar_t* path, const std::wstring& line) {
  ScopedHandle file(OpenForAppend(path));
  if (!file) return false;
  LARGE_INTEGER size = {};
  if (g_settings.sizeLimit != 0 && ::GetFileSizeEx(file.get(), &size) &&
      static_cast<ULONGLONG>(size.QuadPart) >= g_settings.sizeLimit) {
    file.reset();
    const wchar_t* backup = g_settings.backupPath;
    // A failed rename is not fatal: the line is appended to the old file.
    // The rename never replaces: whatever still holds the backup's name
    // stays, and so does the log.
    if (backup[0] != L'\0' && ClearBackupName(backup)) ::MoveFileExW(path, backup, 0);
    file.reset(OpenForAppend(path));
    if (!file) return false;
  }
  // Each wide character goes out as its two bytes, little-endian.
  const DWORD bytes = static_cast<DWORD>(line.size() * sizeof(wchar_t));
  DWORD written = 0;
  return ::WriteFile(file.get(), line.data(), bytes, &written, nullptr) && written == bytes;
}

}  // namespace

bool BuildLogMutexName(const wchar_t* path, const wchar_t* space, wchar_t* name, size_t capacity) {
  const unsigned long long hash = PathHash(path);
  return FormatWide(name, capacity, L"%svexabldn-log-%08lX%08lX", space,
                    static_cast<unsigned long>(hash >> 32),
                    static_cast<unsigned long>(hash & 0xFFFFFFFFUL)) >= 0;
}

void SetLogSettings(const wchar_t* logPath, const wchar_t* backupPath, DWORD levelMask,
                    DWORD sizeLimit) {
  if (!CopyWide(g_settings.logPath, MAX_PATH, logPath) ||
      !CopyWide(g_settings.backupPath, MAX_PATH, backupPath)) {
    g_settings.logPath[0] = L'\0';
    g_settings.backupPath[0] = L'\0';
  }
  g_settings.levelMask = levelMask;
  g_settings.sizeLimit = sizeLimit;
}

ScopedLogStampForTest::ScopedLogStampForTest(const SYSTEMTIME& fixedTime, DWORD threadId)
    : ScopedOverride(g_stamp, LogStamp{true, fixedTime, threadId}) {}

namespace {

// Puts back the thread's last error when it goes, so that a caller reads the
// error of its own failing call after logging it.
class LastErrorKeeper {
 public:
  LastErrorKeeper() : error_(::GetLastError()) {}
  ~LastErrorKeeper() { ::SetLastError(error_); }
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

 private:
  DWORD error_;
};

// One line of the log: the stamp, the tag, the level, the message and where
// it was written from.
bool ComposeLine(const SYSTEMTIME& now, DWORD threadId, const wchar_t* tag, DWORD level,
                 const std::wstring& message, const char* fileName, const char* function,
                 unsigned line, std::wstring* text) {
  wchar_t prefix[128] = {};
  const int prefixLength = FormatWide(prefix, 128, L"%02d-%02d %02d:%02d:%02d.%03d:%08X %12s %7s ",
                                      now.wDay, now.wMonth, now.wHour, now.wMinute, now.wSecond,
                                      now.wMilliseconds, threadId, tag, LevelWord(level));
  if (prefixLength < 0) return false;
  const std::wstring suffix = FormatWideString(L" [%S %S:%u]\r\n", fileName, function, line);
  text->clear();
  text->reserve(static_cast<size_t>(prefixLength) + message.size() + suffix.size());
  text->append(prefix, static_cast<size_t>(prefixLength)).append(message).append(suffix);
  return true;
}

// Writes, as an error line of its own, why the log's mutex was not used.
void AppendRefusals(const wchar_t* path, const std::wstring& refusals, const SYSTEMTIME& now,
                    DWORD threadId, const wchar_t* tag) {
  if (refusals.empty() || (g_settings.levelMask & LOG_LEVEL_ERROR) == 0) return;
  std::wstring message = refusals;
  while (!message.empty() && message.back() == L' ') message.pop_back();
  std::wstring text;
  if (ComposeLine(now, threadId, tag, LOG_LEVEL_ERROR, message, SourceFileName(__FILE__),
                  "OpenLogMutex", __LINE__, &text)) {
    AppendLine(path, text);
  }
}

}  // namespace

BOOL WriteLog(const wchar_t* logPath, DWORD level, const wchar_t* tag, const char* function,
              const char* sourceFile, unsigned line, const wchar_t* format, ...) {
  const LastErrorKeeper lastError;
  if (tag == nullptr || function == nullptr || sourceFile == nullptr || format == nullptr) {
    return FALSE;
  }
  const wchar_t* path = logPath != nullptr ? logPath : g_settings.logPath;
  if ((level & g_settings.levelMask) == 0) return TRUE;
  if (path[0] == L'\0') return FALSE;

  const char* fileName = SourceFileName(sourceFile);
  SYSTEMTIME now = {};
  DWORD threadId = 0;
  if (g_stamp.fixed) {
    now = g_stamp.time;
    threadId = g_stamp.threadId;
  } else {
    ::GetLocalTime(&now);
    threadId = ::GetCurrentThreadId();
  }

  va_list args;
  va_start(args, format);
  std::wstring message = FormatWideStringV(format, args);
  va_end(args);
  std::wstring text;
  if (!ComposeLine(now, threadId, tag, level, message, fileName, function, line, &text)) {
    return FALSE;
  }

  CriticalSectionLock lock(g_logLock);
  std::wstring refusals;
  if (logPath == nullptr) {
    if (std::wcscmp(g_ownMutex.path, path) != 0) {
      g_ownMutex.mutex.reset(OpenLogMutex(path, &g_ownMutex.refusals));
      g_ownMutex.usable = true;
      CopyWide(g_ownMutex.path, MAX_PATH, path);
    }
    refusals.swap(g_ownMutex.refusals);
    LogFileLock fileLock(g_ownMutex.mutex.get(), &g_ownMutex.usable);
    AppendRefusals(path, refusals, now, threadId, tag);
    return AppendLine(path, text) ? TRUE : FALSE;
  }
  ScopedHandle mutex(OpenLogMutex(path, &refusals));
  bool usable = true;
  LogFileLock fileLock(mutex.get(), &usable);
  AppendRefusals(path, refusals, now, threadId, tag);
  return AppendLine(path, text) ? TRUE : FALSE;
}
