/*
 * Validates the argument vector and fills CommandLine. The accepted forms are the lone argument
 * "1", or two URLs of up to 512 characters each. An optional fourth argument picks a client-agent
 * job from a fixed switch table.
 */
#include "run/entry/command_line.h"

#include <cwchar>

#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "run/log/log.h"

namespace {

struct JobSwitch {
  const wchar_t* text;
  int installId;
};

// Compared in this order; the first match wins.
constexpr JobSwitch kJobSwitches[] = {
    {L"-casp", INSTALL_ID_SERVICE_PACK},     {L"-cassp", INSTALL_ID_SERVER_SERVICE_PACK},
    {L"-caupg", INSTALL_ID_AGENT_UPGRADE},   {L"-carpupg", INSTALL_ID_RELAY_UPGRADE},
    {L"-camgt", INSTALL_ID_AGENT_MIGRATION},
};

bool FindJobSwitch(const wchar_t* text, int* installId) {
  for (const JobSwitch& entry : kJobSwitches) {
    // Case-insensitive exact match: "-CASP" matches, but "-casp2" does not.
    if (_wcsicmp(text, entry.text) == 0) {
      *installId = entry.installId;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseCommandLine(int argc, const wchar_t* const* argv, CommandLine* commandLine) {
  // Only with exactly one argument after the program does "1" mean noUrl. A single argument other
  // than "1" fails the next check.
  if (argc == 2 && _wcsicmp(argv[1], L"1") == 0) commandLine->noUrl = 1;
  if (argc < 3 && commandLine->noUrl != 1) {
    LOG_ERROR(L"Insufficent Command Line Arguments.");
    return false;
  }
  // A fourth argument must be a known switch. With argc 3 installId keeps the protection-product
  // default. With argc above 4 this check is skipped and the extra arguments are ignored.
  if (argc == 4 && !FindJobSwitch(argv[3], &commandLine->installId)) {
    LOG_ERROR(L"Invalid Command Line Arguments.");
    return false;
  }
  if (commandLine->noUrl == 1) {
    LOG_INFO(L"COMMAND LINE:-(%d)", static_cast<int>(commandLine->noUrl));
    return true;
  }
  const size_t length1 = std::wcslen(argv[1]);
  const size_t length2 = std::wcslen(argv[2]);
  // A length of exactly 512 is accepted, since the buffers hold 513 characters including the
  // terminator.
  if (length1 > kCommandLineUrlMax || length2 > kCommandLineUrlMax) {
    const std::wstring reason =
        FormatWideString(L"URL length are too long:-URL1(%d) and URL2(%d)",
                         static_cast<int>(length1), static_cast<int>(length2));
    LOG_ERROR(L"Improper Command line (%s).", reason.c_str());
    return false;
  }
  CopyWide(commandLine->url1, kCommandLineUrlMax + 1, argv[1]);
  CopyWide(commandLine->url2, kCommandLineUrlMax + 1, argv[2]);
  LOG_INFO(L"COMMAND LINE:-(%s %s)", commandLine->url1, commandLine->url2);
  return true;
}
