/*
 * Runs every variant of a VariantSet through a caller's check and turns crashes, hangs, exceptions
 * and stray file changes into test failures. StartGuardOnce installs an unhandled-exception filter
 * and a watchdog thread. Enter and Leave bracket each check so that both guards can print the
 * label of the variant in progress and end the process with their own exit code. FolderListing
 * snapshots a folder as sorted entries, and UntouchedPlaces compares fresh snapshots with the
 * previous ones every few variants. WriteVariantFile gives each written file a later write time
 * than the one before.
 */
#include "mutation/mutation_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <cwctype>

#include "support/test_support.h"

namespace mutation {

namespace {

// A variant that runs longer than this has hung: no reader takes more than a
// fraction of a second, so this only trips on a real hang, also on a busy
// machine.
constexpr DWORD kVariantTimeLimitMs = 60000;
// Exit codes of the test program when the guard ends it.
constexpr UINT kHungExitCode = 124;
constexpr UINT kCrashedExitCode = 125;
// Failing variants reported before the run of a target stops.
constexpr int kMaxFailingVariants = 20;
// The untouched places are compared after this many variants (and after the
// last one): a change names the variants since the comparison before.
constexpr size_t kPlacesCheckEvery = 16;

// The variant in progress, for the guard's messages. Written by the test
// thread, read by the watchdog and the crash filter.
CRITICAL_SECTION g_lock;
// Holds the label of the variant being checked, cut to 511 characters. It is guarded by g_lock
// because the other threads read it while the test thread rewrites it.
char g_current[512] = "";
// The start tick and the running flag are written with interlocked calls, so the watchdog reads
// them without the lock.
volatile LONG g_enteredTick = 0;
volatile LONG g_busy = 0;

// The line goes straight to the standard error handle and also to stdout, which is flushed, so
// both carry it before the process is terminated.
void Say(const char* prefix) {
  char line[700];
  ::EnterCriticalSection(&g_lock);
  _snprintf(line, sizeof line, "%s %s\n", prefix, g_current);
  ::LeaveCriticalSection(&g_lock);
  // _snprintf leaves no terminator when the text fills the buffer, hence the explicit one.
  line[sizeof line - 1] = '\0';
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(std::strlen(line)),
              &written, nullptr);
  std::fputs(line, stdout);
  std::fflush(stdout);
}

// Prints the exception code and the variant label, then ends the whole process with
// kCrashedExitCode, so a crash stops the run with the variant named.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  char prefix[96];
  _snprintf(prefix, sizeof prefix, "mutation: exception 0x%08lX in",
            static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
  prefix[sizeof prefix - 1] = '\0';
  Say(prefix);
  ::TerminateProcess(::GetCurrentProcess(), kCrashedExitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

DWORD WINAPI Watch(void*) {
  for (;;) {
    ::Sleep(1000);
    // Checked once a second, so a hang is reported between 60 and about 61 seconds after Enter.
    // The unsigned subtraction stays right across a wrap of GetTickCount.
    if (g_busy != 0 && ::GetTickCount() - static_cast<DWORD>(g_enteredTick) > kVariantTimeLimitMs) {
      Say("mutation: no end within the time limit:");
      ::TerminateProcess(::GetCurrentProcess(), kHungExitCode);
    }
  }
}

// The flag makes repeated calls from RunVariants install the filter and start the watchdog only
// once. The critical section must be initialised before Enter or Say take it.
void StartGuardOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  ::InitializeCriticalSection(&g_lock);
  ::SetUnhandledExceptionFilter(OnCrash);
  // Closing the handle does not stop the thread; it runs until the process ends.
  HANDLE thread = ::CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr);
  if (thread != nullptr) ::CloseHandle(thread);
}

// The tick is stored before g_busy turns 1, so the watchdog never pairs a running check with the
// previous variant's start time.
void Enter(const std::string& label) {
  ::EnterCriticalSection(&g_lock);
  _snprintf(g_current, sizeof g_current, "%s", label.c_str());
  g_current[sizeof g_current - 1] = '\0';
  ::LeaveCriticalSection(&g_lock);
  ::InterlockedExchange(&g_enteredTick, static_cast<LONG>(::GetTickCount()));
  ::InterlockedExchange(&g_busy, 1);
}

void Leave() { ::InterlockedExchange(&g_busy, 0); }

// Unset, empty, partly numeric ("12x") or negative values give fallback.
long EnvironmentNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return (end != nullptr && *end == '\0' && value >= 0) ? value : fallback;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace

// VEXA_MUTATION_SCALE multiplies the base count; an unset, invalid or 0 value leaves it at base.
size_t RandomVariantCount(size_t base) {
  long scale = EnvironmentNumber("VEXA_MUTATION_SCALE", 1);
  if (scale < 1) scale = 1;
  return base * static_cast<size_t>(scale);
}

bool WriteVariantFile(const std::wstring& path, const Bytes& bytes) {
  if (!testing_support::WriteBytes(path, bytes)) return false;
  // Whole seconds apart, counting up from 2001: never the time of an earlier file.
  static ULONGLONG next = 0;
  if (next == 0) next = 126227808000000000ULL;
  // Each call moves the time on by one second, which is 10,000,000 FILETIME units of 100 ns, so
  // every variant file is newer than the one written before it in this process.
  next += 10000000ULL;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(next);
  time.dwHighDateTime = static_cast<DWORD>(next >> 32);
  // The file is opened only with FILE_WRITE_ATTRIBUTES, which SetFileTime needs; creation and
  // access times are passed as null and stay as they are.
  HANDLE file =
      ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::SetFileTime(file, nullptr, nullptr, &time) != FALSE;
  ::CloseHandle(file);
  return ok;
}

// The folder and excluded paths lose one trailing backslash, and the excluded paths and suffix are
// lowered, so IsExcluded and Walk can compare them as plain strings.
FolderListing::FolderListing(std::wstring folder, std::vector<std::wstring> excluded,
                             bool recursive, std::wstring suffix)
    : folder_(std::move(folder)), recursive_(recursive), suffix_(Lower(std::move(suffix))) {
  for (std::wstring& path : excluded) {
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    excluded_.push_back(Lower(path));
  }
  if (!folder_.empty() && folder_.back() == L'\\') folder_.pop_back();
}

bool FolderListing::IsExcluded(const std::wstring& path) const {
  const std::wstring lower = Lower(path);
  for (const std::wstring& excluded : excluded_) {
    if (lower == excluded ||
        (lower.size() > excluded.size() && lower.compare(0, excluded.size(), excluded) == 0 &&
         lower[excluded.size()] == L'\\')) {
      return true;
    }
  }
  return false;
}

void FolderListing::Walk(const std::wstring& folder, std::vector<std::wstring>* entries) const {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (IsExcluded(path)) continue;
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::wstring lower = Lower(name);
    // The suffix filters files only; with a suffix and no recursion, folders are left out
    // entirely.
    if (!suffix_.empty() && !isFolder &&
        (lower.size() < suffix_.size() ||
         lower.compare(lower.size() - suffix_.size(), suffix_.size(), suffix_) != 0)) {
      continue;
    }
    if (!suffix_.empty() && isFolder && !recursive_) continue;
    // Files carry their size and last write time as high:low pairs, so a rewrite that changes
    // either gives a different entry. Folders end in a backslash and carry no stamp, so only their
    // appearance or removal shows.
    wchar_t stamp[80];
    _snwprintf(stamp, 80, L" %lu:%lu %lu:%lu", data.nFileSizeHigh, data.nFileSizeLow,
               data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    stamp[79] = L'\0';
    entries->push_back(path + (isFolder ? std::wstring(L"\\") : std::wstring(stamp)));
    if (isFolder && recursive_) Walk(path, entries);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
}

std::vector<std::wstring> FolderListing::Take() const {
  std::vector<std::wstring> entries;
  Walk(folder_, &entries);
  // The entries are sorted so that ListingChanges can use binary_search.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Both lists must be sorted. A changed file shows up twice: gone with its old stamp and new with
// its new one.
std::string ListingChanges(const std::vector<std::wstring>& before,
                           const std::vector<std::wstring>& after) {
  std::string changes;
  for (const std::wstring& entry : before) {
    if (!std::binary_search(after.begin(), after.end(), entry)) {
      changes += " gone or changed: " + testing_support::Narrow(entry) + ";";
    }
  }
  for (const std::wstring& entry : after) {
    if (!std::binary_search(before.begin(), before.end(), entry)) {
      changes += " new or changed: " + testing_support::Narrow(entry) + ";";
    }
  }
  return changes;
}

namespace {

std::wstring WindowsFolder() {
  wchar_t folder[MAX_PATH] = {};
  ::GetWindowsDirectoryW(folder, MAX_PATH);
  return folder;
}

}  // namespace

// The program folder is watched with all its subfolders, minus the excluded paths; the Windows
// folder is watched only for its own .ini files.
UntouchedPlaces::UntouchedPlaces(std::vector<std::wstring> excluded)
    : program_(testing_support::ProgramFolder(), std::move(excluded), true),
      windows_(WindowsFolder(), {}, false, L".ini"),
      programBefore_(program_.Take()),
      windowsBefore_(windows_.Take()) {}

// Each call compares with the last snapshot and then replaces it, so a change is reported once,
// for the batch of variants during which it happened.
std::string UntouchedPlaces::Changes() {
  std::vector<std::wstring> program = program_.Take();
  std::vector<std::wstring> windows = windows_.Take();
  std::string changes =
      ListingChanges(programBefore_, program) + ListingChanges(windowsBefore_, windows);
  programBefore_ = std::move(program);
  windowsBefore_ = std::move(windows);
  return changes;
}

void RunVariants(const char* target, const VariantSet& set, UntouchedPlaces* places,
                 const std::function<void(const Variant&, const std::string&)>& check) {
  StartGuardOnce();
  // Setting VEXA_MUTATION_INDEX to a variant number runs only that variant; the others are skipped
  // without being built.
  const long only = EnvironmentNumber("VEXA_MUTATION_INDEX", -1);
  std::printf("mutation: %s seed 0x%llX, %u variants%s\n", target,
              static_cast<unsigned long long>(set.seed()), static_cast<unsigned>(set.size()),
              only >= 0 ? " (one replayed)" : "");
  std::fflush(stdout);
  int failing = 0;
  size_t run = 0;
  std::string sinceCheck;  // the first variant run since the last comparison
  for (size_t index = 0; index < set.size(); ++index) {
    if (only >= 0 && index != static_cast<size_t>(only)) continue;
    const Variant variant = set.Make(index);
    char head[160];
    _snprintf(head, sizeof head, "%s seed 0x%llX variant %u of %u: ", target,
              static_cast<unsigned long long>(set.seed()), static_cast<unsigned>(index),
              static_cast<unsigned>(set.size()));
    head[sizeof head - 1] = '\0';
    std::string what = variant.what;
    // Control and non-ASCII bytes in the description, such as those in the odd texts, become '?'
    // so the label prints as plain text.
    for (char& c : what) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    }
    const std::string label = head + what;
    // sinceCheck holds the first label after the last comparison, naming the start of the batch a
    // change is blamed on.
    if (sinceCheck.empty()) sinceCheck = label;
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    // A variant counts as failing when the current test's result gains parts during its check or
    // the place comparison.
    const int partsBefore = result->total_part_count();
    Enter(label);
    try {
      check(variant, label);
    } catch (const std::exception& e) {
      ADD_FAILURE() << label << ": threw " << e.what();
    } catch (...) {
      ADD_FAILURE() << label << ": threw";
    }
    Leave();
    // When one index is replayed, its single run is also the last, so the places are compared
    // right after it.
    const bool last = only >= 0 || index + 1 == set.size();
    if (places != nullptr && (++run % kPlacesCheckEvery == 0 || last)) {
      const std::string changes = places->Changes();
      if (!changes.empty()) {
        ADD_FAILURE() << "changed outside its files in the variants from (" << sinceCheck
                      << ") to (" << label << "):" << changes;
      }
      sinceCheck.clear();
    }
    // Once kMaxFailingVariants variants have failed, the target's run ends with one more failure
    // saying so.
    if (result->total_part_count() > partsBefore && ++failing >= kMaxFailingVariants) {
      ADD_FAILURE() << target << ": stopped after " << failing << " failing variants";
      return;
    }
  }
}

}  // namespace mutation
