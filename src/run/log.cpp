/*
 * Writes formatted wide-character lines to a log file, filtered by a level mask set through
 * SetLogSettings. Each WriteLog call builds three pieces: a prefix with date, time, thread id, tag
 * and level, then the message, then a suffix naming source file, function and line. Under a lock
 * it opens the file for append, moves it to the backup path once it reaches the size limit, and
 * writes the three pieces. ScopedLogStampForTest fixes the time and thread id so the output can be
 * repeated.
 */
#include "run/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/scoped_types.h"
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

// Bits are checked from most to least detailed, so a level with both DEBUG and ERROR bits prints
// [DEBUG]. A level with none of the three prints [WARN].
const wchar_t* LevelWord(DWORD level) {
  if (level & LOG_LEVEL_DEBUG) return L"[DEBUG]";
  if (level & LOG_LEVEL_INFO) return L"[INFO]";
  if (level & LOG_LEVEL_ERROR) return L"[ERROR]";
  return L"[WARN]";
}

// The file name part of a source path. Compilers other than Microsoft's give
// forward slashes in __FILE__, so both separators end a folder.
const char* SourceFileName(const char* path) {
  // Example: "src\run\log.cpp" gives "log.cpp". A path with no separator is returned whole.
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

bool WriteWide(FILE* file, const wchar_t* text, size_t length) {
  // Each wide character goes out as its two bytes, little-endian.
  return std::fwrite(text, sizeof(wchar_t), length, file) == length;
}

// Binary append: no newline translation, so the "\r\n" in the suffix and the wide bytes are
// written unchanged.
FILE* OpenForAppend(const wchar_t* path) { return _wfopen(path, L"ab"); }

}  // namespace

void SetLogSettings(const wchar_t* logPath, const wchar_t* backupPath, DWORD levelMask,
                    DWORD sizeLimit) {
  // If either path does not fit, both are cleared, and calls that pass no explicit path then
  // return FALSE.
  if (!CopyWide(g_settings.logPath, MAX_PATH, logPath) ||
      !CopyWide(g_settings.backupPath, MAX_PATH, backupPath)) {
    g_settings.logPath[0] = L'\0';
    g_settings.backupPath[0] = L'\0';
  }
  g_settings.levelMask = levelMask;
  // A sizeLimit of 0 turns rotation off.
  g_settings.sizeLimit = sizeLimit;
}

ScopedLogStampForTest::ScopedLogStampForTest(const SYSTEMTIME& fixedTime, DWORD threadId)
    : ScopedOverride(g_stamp, LogStamp{true, fixedTime, threadId}) {}

BOOL WriteLog(const wchar_t* logPath, DWORD level, const wchar_t* tag, const char* function,
              const char* sourceFile, unsigned line, const wchar_t* format, ...) {
  if (tag == nullptr || function == nullptr || sourceFile == nullptr || format == nullptr) {
    return FALSE;
  }
  // An explicit logPath replaces only the file. The level mask, size limit and backup path still
  // come from the settings.
  const wchar_t* path = logPath != nullptr ? logPath : g_settings.logPath;
  // A filtered level returns TRUE, since dropping a line is not a failure. With mask 0 nothing is
  // logged.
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

  wchar_t prefix[128] = {};
  // Example: 5 March 14:07:09.042 on thread 0x1A2B with tag "vexabldn.exe" gives "05-03
  // 14:07:09.042:00001A2B vexabldn.exe  [INFO] ". %7s pads "[INFO]" to seven characters.
  int prefixLength = FormatWide(prefix, 128, L"%02d-%02d %02d:%02d:%02d.%03d:%08X %12s %7s ",
                                now.wDay, now.wMonth, now.wHour, now.wMinute, now.wSecond,
                                now.wMilliseconds, threadId, tag, LevelWord(level));
  va_list args;
  va_start(args, format);
  std::wstring message = FormatWideStringV(format, args);
  va_end(args);
  // %S reads narrow strings in the wide formatter, since fileName and function are char*.
  std::wstring suffix = FormatWideString(L" [%S %S:%u]\r\n", fileName, function, line);
  // All formatting happens before the lock, so only file work is serialised.
  if (prefixLength < 0) return FALSE;

  CriticalSectionLock lock(g_logLock);
  ScopedCrtFile file(OpenForAppend(path));
  if (!file) return FALSE;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return FALSE;
  long size = std::ftell(file.get());
  // The check runs before writing. With a limit of 1048576 and a 1048575-byte file, the line is
  // appended, so the file can pass the limit by one line before the next call moves it.
  if (g_settings.sizeLimit != 0 && size >= 0 &&
      static_cast<unsigned long>(size) >= g_settings.sizeLimit) {
    // Closed first, so this process's own handle does not block the rename.
    file.reset();
    const wchar_t* backup = g_settings.backupPath;
    if (backup[0] != L'\0') {
      // MoveFileW does not replace an existing target, so an existing backup is made writable and
      // deleted first.
      if (::GetFileAttributesW(backup) != INVALID_FILE_ATTRIBUTES) {
        ::SetFileAttributesW(backup, FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(backup);
      }
      // A failed rename is not fatal: the line is appended to the old file.
      ::MoveFileW(path, backup);
    }
    file.reset(OpenForAppend(path));
    if (!file) return FALSE;
  }
  // The pieces are written in order, and a failure skips the rest, which can leave a partial line.
  bool written = WriteWide(file.get(), prefix, static_cast<size_t>(prefixLength)) &&
                 WriteWide(file.get(), message.c_str(), message.size()) &&
                 WriteWide(file.get(), suffix.c_str(), suffix.size());
  return written ? TRUE : FALSE;
}
