// The diagnostic log: one UTF-16LE file beside the program, switched on level
// by level by config\vexaconf.ini, rotated to one backup at a size limit.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

enum : DWORD {
  LOG_LEVEL_ERROR = 1,
  LOG_LEVEL_INFO = 2,
  LOG_LEVEL_WARN = 4,
  LOG_LEVEL_DEBUG = 8,
};

// Used when the log configuration cannot be read.
constexpr DWORD kFallbackLogLevelMask = 3;
constexpr DWORD kFallbackLogSizeLimit = 10485760;

// The tag every line of this program carries.
extern const wchar_t kLogTag[];

// Fixes the process-wide settings; called once at start-up before the first
// line. Paths longer than MAX_PATH - 1 characters are refused (logging off).
void SetLogSettings(const wchar_t* logPath, const wchar_t* backupPath, DWORD levelMask,
                    DWORD sizeLimit);

// Reads config\vexaconf.ini under the program folder. Fails only when the
// program folder cannot be determined.
BOOL ReadLogConfig(DWORD* levelMask, DWORD* sizeLimit);

// Writes one line when level shares a bit with the level mask. logPath may be
// null for the process's log file. function and sourceFile are the caller's
// own name and source path (only the part after the last separator is shown).
// The thread's last error is as it was before the call, so a failure's error
// can still be read after its log line (and after an exit line).
BOOL WriteLog(const wchar_t* logPath, DWORD level, const wchar_t* tag, const char* function,
              const char* sourceFile, unsigned line, const wchar_t* format, ...);

// The name of the mutex under which every process writes to the log file at
// path, in a namespace ("Global\\" or "Local\\"): one name for one file
// however its path is spelt. False when it does not fit in capacity. The
// mutex grants SYSTEM and the Administrators group every right and everyone
// else only READ_CONTROL; one of that name made first by an account that is
// not trusted (platform/trusted_owner.h) is not used, and why is logged.
bool BuildLogMutexName(const wchar_t* path, const wchar_t* space, wchar_t* name, size_t capacity);

// The time and thread identifier of the line prefix: the clock and the
// calling thread unless fixed.
struct LogStamp {
  bool fixed;
  SYSTEMTIME time;
  DWORD threadId;
};

// Test seam: while the object lives every line carries fixedTime and threadId;
// when it goes, the stamp in force before comes back.
class ScopedLogStampForTest : ScopedOverride<LogStamp> {
 public:
  ScopedLogStampForTest(const SYSTEMTIME& fixedTime, DWORD threadId);
};

// Lines of a function whose steps live in helpers of their own, logged under
// that function's name so that its log reads as one function.
//
// This is the one way to log under another name; no file defines log macros
// of its own. Every such line reads VEXA_LOG_AS(name, LOG_LEVEL_..., format,
// ...) and the exit line LOG_EXIT_ON_RETURN_AS(name), where name is either
// the caller's name handed in as a parameter or a named constant: the file's
// own kLogFunction in its unnamed namespace, or, for a job whose lines span
// files, the constant of its room's header (kDriverLogFunction,
// kServicePackLogFunction, kBuildLogFunction). A function that logs under its
// own name uses LOG_ERROR/INFO/WARN/DEBUG and LOG_EXIT_ON_RETURN().
#define VEXA_LOG_AS(function, level, ...) \
  WriteLog(nullptr, (level), kLogTag, (function), __FILE__, __LINE__, __VA_ARGS__)

// Logs a function's exit line ("end." at info level unless told otherwise)
// under its name when it goes out of scope, so that every return logs it.
class ScopedExitLog {
 public:
  ScopedExitLog(const char* function, const char* sourceFile, unsigned line,
                const wchar_t* text = L"end.", DWORD level = LOG_LEVEL_INFO)
      : function_(function), sourceFile_(sourceFile), line_(line), text_(text), level_(level) {}
  ~ScopedExitLog() {
    WriteLog(nullptr, level_, kLogTag, function_, sourceFile_, line_, L"%s", text_);
  }
  ScopedExitLog(const ScopedExitLog&) = delete;
  ScopedExitLog& operator=(const ScopedExitLog&) = delete;

 private:
  const char* function_;
  const char* sourceFile_;
  unsigned line_;
  const wchar_t* text_;
  DWORD level_;
};

// Declared after the entry line, before any object whose release logs: "end."
// on every way out, after the function's last line.
#define LOG_EXIT_ON_RETURN() ScopedExitLog scopedExitLog_(__func__, __FILE__, __LINE__)
// The same for a function that logs under another's name (VEXA_LOG_AS).
#define LOG_EXIT_ON_RETURN_AS(function) ScopedExitLog scopedExitLog_((function), __FILE__, __LINE__)

#define VEXA_LOG(level, ...) \
  WriteLog(nullptr, (level), kLogTag, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_ERROR(...) VEXA_LOG(LOG_LEVEL_ERROR, __VA_ARGS__)
#define LOG_INFO(...) VEXA_LOG(LOG_LEVEL_INFO, __VA_ARGS__)
#define LOG_WARN(...) VEXA_LOG(LOG_LEVEL_WARN, __VA_ARGS__)
#define LOG_DEBUG(...) VEXA_LOG(LOG_LEVEL_DEBUG, __VA_ARGS__)
