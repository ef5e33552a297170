// vexaconsent: asks for the upgrade consent as the client-agent upgrade does,
// from the program folder it is copied into, on the real clock; for the
// scenario tests of the consent prompt.
//   vexaconsent          LaunchConsentPromt(consent not yet given)
//   vexaconsent given    LaunchConsentPromt(consent given by an earlier run)
// Exit code: 1 when the upgrade may go ahead (result and flag both 1), 0 when
// not (both 0), 2 when result and flag disagree, 3 for a bad command line.
// Wine enumerates no sessions, so the driver reports its own session as the
// active console for the prompt and the progress window.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "agent/consent/consent_prompt.h"
#include "process/session/user_session_api.h"
#include "support/own_session.h"
#include "run/log/log_startup.h"

int wmain(int argc, wchar_t** argv) {
  BYTE consentGiven = 0;
  if (argc == 2 && std::wcscmp(argv[1], L"given") == 0) {
    consentGiven = 1;
  } else if (argc != 1) {
    std::fputs("usage: vexaconsent [given]\n", stderr);
    return 3;
  }
  InitializeLogging();
  UserSessionApi sessions = OwnSessionAsActive();
  ScopedUserSessionApiForTest sessionSeam(&sessions);
  BYTE goAhead = 0xCC;
  const bool result = LaunchConsentPromt(&goAhead, consentGiven);
  if (result && goAhead == 1) return 1;
  if (!result && goAhead == 0) return 0;
  return 2;
}
