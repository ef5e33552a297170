/*
 * Builds the cause of a failed run and the first thing a support person should check, from the
 * facts found in the log (StoryFacts), the parsed story of the run (RunStory) and the job's error
 * code. DescribeFailure picks, in this order, a refused command line, a run cut off before its
 * last line, a start refused before the job began, or the job's own course. The course is tried as
 * the client-agent steps, then the installer, then the download. Each helper fills a Cause, and an
 * empty check falls back to the code table's first check for the error code; the result lands in
 * story->cause.
 */
#include "report/failure_cause.h"

#include "report/story_phases.h"
#include "report/utf8_text.h"
#include "run/report/code_table.h"

namespace {

// Download status that counts as a fetched file: a last build attempt with it is not blamed for
// the failure.
constexpr DWORD kFetched = 101;
// Download status read as the file missing on the server; it chooses the "published" check instead
// of the reachability one.
constexpr DWORD kFileNotFound = 104;
constexpr wchar_t kCheckReachable[] =
    L"check that URL1 and URL2 are reachable from this computer, or the proxy settings";
constexpr wchar_t kCheckPublished[] = L"check that the build is published on the server";

// Empty when the code is unknown to the table or has no first check, so the cause is then left
// without a check.
std::wstring TableCheck(DWORD code) {
  const CodeInfo* info = FindCode(CodeKind::ErrorCode, code);
  if (info == nullptr || info->firstCheck == nullptr) return L"";
  return FromUtf8(info->firstCheck);
}

// Gives "(code / detail)", the detail rendered with its phrase for its kind, e.g. code 525 with
// download status 104.
std::wstring Codes(DWORD code, DWORD detail, CodeKind detailKind) {
  return L"(" + NumberText(code) + L" / " + CodeWithPhrase(detailKind, detail) + L")";
}

std::wstring FolderOf(const std::wstring& url) {
  const size_t slash = url.find_last_of(L'/');
  return slash == std::wstring::npos ? url : url.substr(0, slash);
}

// The last attempt at a file whose name is name (or any file when empty).
const DownloadAttempt* LastAttemptAt(const RunStory& story, const std::wstring& name,
                                     bool sameName) {
  // Walks the attempts newest first; sameName true finds the last attempt at name, false the last
  // attempt at any other file name.
  for (auto it = story.downloads.rbegin(); it != story.downloads.rend(); ++it) {
    if ((it->localFile == name) == sameName) return &*it;
  }
  return nullptr;
}

// text is the cause sentence and check the first thing to check; an empty check is later filled
// from the code table.
struct Cause {
  std::wstring text;
  std::wstring check;
};

// Tries, in order, proxy, disk space, a refused manifest, a refused file, an unfetched manifest
// and the build's own status; the earlier facts win because they explain the later download
// symptoms.
Cause DownloadCause(const StoryFacts& facts, const RunStory& story, DWORD code) {
  Cause cause;
  if (facts.improperProxy) {
    cause.text =
        L"The agent's proxy settings are switched on without a proxy server, and the "
        L"servers could not be reached without the proxy (" +
        NumberText(code) + (code == 525 ? L" / 526, improper proxy data)" : L")");
    cause.check =
        L"check the agent's proxy settings: fill in the proxy server and port, or "
        L"switch the proxy off";
    return cause;
  }
  if (facts.noDiskSpace) {
    cause.text = L"The drive has not enough free space for the build" +
                 (facts.manifestLength >= 0 ? L" of " + NumberText(facts.manifestLength) + L" bytes"
                                            : std::wstring()) +
                 L" (" + NumberText(code) + L")";
    cause.check = L"free space on the program folder's drive";
    return cause;
  }
  if (facts.manifestRefused) {
    cause.text = L"The manifest " +
                 (story.manifestFile.empty() ? std::wstring(L"vexadef.ini") : story.manifestFile) +
                 L" could not be used: " + facts.manifestReason + L" (" + NumberText(code) +
                 (code == 525 ? L" / 531)" : L")");
    cause.check = L"check the manifest published on the server";
    return cause;
  }
  if (facts.checkFailed) {
    // A signature refusal gets its own check; any other kind of check failure is treated as
    // content that does not match its manifest.
    if (facts.checkFailedKind == L"signature") {
      std::wstring detail = facts.checkFailedDetail;
      while (!detail.empty() && detail.back() == L'.') detail.pop_back();
      cause.text = L"The downloaded file was refused by the signature check: " + detail + L" (" +
                   NumberText(code) + L")";
      cause.check =
          L"check that the build on the server is signed by a trusted signer, and the "
          L"signature policy";
    } else {
      std::wstring detail = facts.checkFailedDetail;
      while (!detail.empty() && detail.back() == L'.') detail.pop_back();
      cause.text = L"The downloaded file was refused: " + detail + L" (" + NumberText(code) +
                   (code == 525 ? L" / 101, fetched but refused)" : L")");
      cause.check =
          L"check that the build on the server is the one its manifest describes "
          L"(a damaged or changed file, or a wrong manifest)";
    }
    return cause;
  }
  const std::wstring manifest =
      story.manifestFile.empty() ? std::wstring(L"vexadef.ini") : story.manifestFile;
  if (!facts.manifestFetched) {
    // With the manifest not fetched, the last attempt at a file other than the build is taken to
    // be the manifest attempt.
    const DownloadAttempt* last = LastAttemptAt(story, facts.buildName, false);
    if (last != nullptr && last->statusKnown) {
      // Two servers: the manifest was asked of both URLs.
      const bool twoHosts = FolderOf(story.downloads.front().url) != FolderOf(last->url);
      const DWORD status = last->status;
      const std::wstring who = twoHosts ? L"Both servers" : L"The server";
      // Status 104 means not found and points at publishing; any other known status is a refusal
      // and points at reachability.
      if (status == kFileNotFound) {
        cause.text = L"The manifest " + manifest + L" was not found on " +
                     (twoHosts ? std::wstring(L"either server ") : std::wstring(L"the server ")) +
                     Codes(code, status, CodeKind::DownloadStatus);
        cause.check = kCheckPublished;
      } else {
        cause.text =
            who + L" refused the manifest " + Codes(code, status, CodeKind::DownloadStatus);
        cause.check = kCheckReachable;
      }
      return cause;
    }
    // No attempt with a known status: only the bare fact can be told.
    cause.text = L"The manifest " + manifest + L" could not be fetched (" + NumberText(code) + L")";
    cause.check = kCheckReachable;
    return cause;
  }
  // The manifest was fetched, so the build's own last attempt decides; any known status other than
  // 101 explains the failure.
  const DownloadAttempt* build = LastAttemptAt(story, facts.buildName, true);
  if (build != nullptr && build->statusKnown && build->status != kFetched) {
    if (build->status == kFileNotFound) {
      cause.text = L"The build " + build->localFile +
                   L" that the manifest names was not found on "
                   L"the server " +
                   Codes(code, build->status, CodeKind::DownloadStatus);
      cause.check = kCheckPublished;
    } else {
      cause.text = L"The download of the build " + build->localFile + L" failed " +
                   Codes(code, build->status, CodeKind::DownloadStatus);
      cause.check = kCheckReachable;
    }
    return cause;
  }
  // No build attempt, an unknown status, or 101: the build fact alone is told.
  cause.text = L"The build could not be fetched (" + NumberText(code) + L")";
  cause.check = kCheckReachable;
  return cause;
}

// Branches are checked in order, so a setup that could not start wins over any result code; *found
// stays true unless no branch matches.
Cause InstallerCause(const StoryFacts& facts, const RunStory& story, DWORD code, bool* found) {
  Cause cause;
  *found = true;
  const InstallerRun& installer = story.installer;
  if (facts.installerNotStarted) {
    cause.text = L"The setup could not be started (" + NumberText(code) + L")";
    cause.check = L"check that the setup file on the server is the product's setup program";
  } else if (facts.resultUnreadable) {
    cause.text = L"The setup's result file INSTSTS.JSON could not be taken: " + facts.resultReason +
                 L" (" + NumberText(code) + L")";
    cause.check = L"check the setup's own log: it ended without leaving its result";
  } else if (facts.setupFailureExit && installer.exitCodeKnown) {
    cause.text = L"The setup failed with exit code " +
                 CodeWithPhrase(CodeKind::InstallResult, installer.exitCode) + L" (" +
                 NumberText(code) + L")";
    cause.check = L"check the setup's own log for exit code " + NumberText(installer.exitCode);
  } else if (facts.otherEditionNotRecognised) {
    cause.text = L"The setup found another edition of the product (" +
                 NumberText(installer.result) +
                 L") that the suite could not recognise: it was removed and a restart marked (" +
                 NumberText(code) + L")";
    cause.check = L"restart the computer; check the agent's MSICONF.DAT";
  } else if (story.restartRequested && installer.resultKnown) {
    cause.text = L"The installation needs a restart of the computer (" + NumberText(code) +
                 L", result " + CodeWithPhrase(CodeKind::InstallResult, installer.result) + L")";
    cause.check = L"restart the computer; the agent runs the job again";
  } else if (code == 555) {
    cause.text = L"The setup's result file INSTSTS.JSON gave no result (555)";
    cause.check = L"check the setup's own log: it ended without leaving its result";
  } else if (installer.resultKnown || installer.exitCodeKnown) {
    // The setup's result is preferred over its exit code when both are known; this branch leaves
    // the check empty.
    const DWORD result = installer.resultKnown ? installer.result : installer.exitCode;
    cause.text = L"The installation did not complete: result " +
                 CodeWithPhrase(CodeKind::InstallResult, result) + L" (" + NumberText(code) + L")";
  } else {
    *found = false;
  }
  return cause;
}

// Explains failures of the client-agent job's own steps; the improper proxy text here carries no
// 526 detail, unlike the download one.
Cause AgentCause(const StoryFacts& facts, const RunStory& story, DWORD code, bool* found) {
  Cause cause;
  *found = true;
  if (facts.tenantPrepareFailed) {
    cause.text =
        L"The installed tenant configuration clagnt.dat could not be read to prepare the "
        L"new agent (" +
        NumberText(code) + L")";
    cause.check = L"check the agent's clagnt.dat (it must be the tenant record the agent wrote)";
  } else if (facts.consentFailed) {
    cause.text =
        L"The upgrade restarts the computer and needs the user's consent, but no user "
        L"could be asked (" +
        NumberText(code) + L")";
    cause.check = L"have a user log on, or switch off the automatic restart of the upgrade";
  } else if (facts.improperProxy) {
    cause.text =
        L"The agent's proxy settings are switched on without a proxy server, and the "
        L"servers could not be reached without the proxy (" +
        NumberText(code) + L")";
    cause.check =
        L"check the agent's proxy settings: fill in the proxy server and port, or "
        L"switch the proxy off";
  } else if (facts.agentFileDownloadFailed) {
    // An empty manifestFile is told as "package".
    cause.text = L"The " +
                 (story.manifestFile.empty() ? std::wstring(L"package") : story.manifestFile) +
                 L" could not be downloaded from either URL (" + NumberText(code) + L")";
    cause.check = kCheckReachable;
  } else {
    *found = false;
  }
  return cause;
}

}  // namespace

// A refused command line counts as failed; a known exit code decides by being 0; otherwise the run
// failed only when its last line was not seen.
bool RunFailed(const RunLog& run, const StoryFacts& facts, const RunStory& story) {
  if (facts.commandLineRefused) return true;
  if (story.exitCodeKnown) return story.exitCode == 0;
  return !run.lastLineSeen;
}

namespace {

// A start the job refused or could not begin: true with *cause filled.
bool StartCause(const StoryFacts& facts, const RunStory& story, DWORD code, Cause* cause) {
  // Tried in order: already running, restart pending, present build refused, guard, URL codes,
  // installation folder; false lets CourseCause look at the job's course.
  if (facts.alreadyRunning) {
    cause->text =
        L"Another installation was in progress: this start was refused (" + NumberText(code) +
        (facts.productAfterAgentFailed
             ? L", and " + NumberText(facts.productAfterAgentCode) + L" for the product job"
             : std::wstring()) +
        L")";
    cause->check = L"let the installation in progress finish; the agent starts the job again";
  } else if (story.restartPending) {
    cause->text = L"The computer has not been restarted since an installation that needed it (" +
                  NumberText(code) + L")";
    cause->check = L"restart the computer";
  } else if (facts.presentBuildRefused) {
    cause->text = L"The build already in the program folder failed its check: the checksum of " +
                  facts.presentBuildReason + L" differs from the one recorded (" +
                  NumberText(code) + L")";
    cause->check = L"check the build folder and clean.exe of the program folder";
  } else if (facts.guardFailed) {
    cause->text =
        L"The installation guard (a named event) could not be created (" + NumberText(code) + L")";
  } else if (code == 500 || code == 510) {
    cause->text = L"A URL was missing, empty or too long (" + NumberText(code) + L")";
    cause->check = L"check the URLs the agent starts the program with";
  } else if (facts.installFolderFailed) {
    cause->text = L"The installation folder could not be prepared (" + NumberText(code) + L")";
    cause->check = L"check the owner and rights of the product's installation folder";
  } else {
    return false;
  }
  return true;
}

// The job's own course: the client-agent job's steps, the installer, the
// download, in that order of precedence.
Cause CourseCause(const StoryFacts& facts, const RunStory& story, DWORD code) {
  Cause cause;
  bool found = false;
  // The agent's steps are looked at only when the product job's code is not known.
  if (facts.agentJob && !facts.productJobCodeKnown) cause = AgentCause(facts, story, code, &found);
  // Any sign that the setup was reached, started or refused sends the installer first.
  const bool installerReached = facts.installerNotStarted || facts.resultUnreadable ||
                                facts.setupFailureExit || story.installer.started ||
                                story.installer.resultKnown;
  if (!found && installerReached) cause = InstallerCause(facts, story, code, &found);
  // Download causes cover 525, download facts, a check failure before the setup, or downloads with
  // a non-zero code other than 568 and no setup; DownloadCause always yields a cause, so it is
  // returned at once.
  if (!found &&
      (code == 525 || facts.improperProxy || facts.noDiskSpace || facts.manifestRefused ||
       (facts.checkFailed && !story.installer.started) ||
       (!story.downloads.empty() && !story.installer.started && code != 0 && code != 568))) {
    return DownloadCause(facts, story, code);
  }
  // A second try still catches 555 and known setup results when no installer fact was seen.
  if (!found) cause = InstallerCause(facts, story, code, &found);
  // Nothing matched: the error code with its phrase, or, with code 0, a plain admission.
  if (!found) {
    cause.text =
        code != 0 ? L"The job failed with error code " + CodeWithPhrase(CodeKind::ErrorCode, code)
                  : std::wstring(L"The job failed; the log does not say why");
  }
  return cause;
}

}  // namespace

void DescribeFailure(const RunLog& run, const StoryFacts& facts, const std::wstring& doing,
                     Phase phase, RunStory* story) {
  FailureCause& out = story->cause;
  out.known = true;
  // Code 0 stands for no known error code everywhere below.
  const DWORD code = story->errorCodeKnown ? story->errorCode : 0;
  out.code = code;
  Cause cause;
  if (facts.commandLineRefused) {
    cause.text = L"The command line was refused (" + facts.commandLineReason +
                 L"): nothing was done and nothing reported (exit code 0)";
    cause.check = L"check the command line the agent starts the program with";
  } else if (!story->exitCodeKnown && !run.lastLineSeen) {
    cause.text = L"The run ended before its last line, in the " + FromUtf8(PhaseName(phase)) +
                 L" phase, while " + (doing.empty() ? std::wstring(L"starting") : doing) +
                 (run.followedByAnotherRun ? L": it was stopped (killed, or the computer went down)"
                                           : L": it was stopped, or it is still running");
    cause.check = L"check whether the program was ended from outside; the agent runs the job again";
  } else if (!StartCause(facts, *story, code, &cause)) {
    cause = CourseCause(facts, *story, code);
  }
  // Only a cause without its own check takes the table's first check for the error code.
  if (cause.check.empty()) cause.check = TableCheck(code);
  out.text = cause.text;
  out.firstCheck = cause.check;
}
