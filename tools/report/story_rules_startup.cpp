// The start of a run: the start line, the signature policy, the command line
// and the job it asks for, the guard and a restart still pending.
#include "report/story_builder.h"
#include "report/url_text.h"

namespace {

// Install ID 0 marks a product job, any other ID an agent job. These flags are only ever set,
// never cleared, so a run first labelled by the command line and then by "UPGRADE CASE." has ID 3
// with productJob still true. ID, switch and name are overwritten by each call.
void SetJob(StoryBuilder& b, int installId, const wchar_t* jobSwitch, const wchar_t* name) {
  RunStory& story = b.story();
  story.installId = installId;
  story.jobSwitch = jobSwitch;
  story.jobName = name;
  if (installId == 0) {
    b.facts().productJob = true;
  } else {
    b.facts().agentJob = true;
  }
}

// Credentials are removed before storing, and duplicates are compared after removal. Two URLs that
// differ only in their credentials are therefore listed once, in the order first seen.
void AddUrl(RunStory& story, const std::wstring& url) {
  const std::wstring shown = WithoutCredentials(url);
  for (const std::wstring& known : story.urls) {
    if (known == shown) return;
  }
  story.urls.push_back(shown);
}

// Each refusal overwrites the reason, so the last refusing line is the one kept in facts.
void RefuseCommandLine(StoryBuilder& b, const LogLine& line, const std::wstring& reason) {
  b.facts().commandLineRefused = true;
  b.facts().commandLineReason = reason;
  b.Event(line, Phase::StartUp, L"The command line was refused: " + reason + L".");
}

// restartText is what the Restart section prints first, ahead of the restartPending and
// restartRequested flags.
void NotePendingRestart(StoryBuilder& b, const LogLine& line) {
  RunStory& story = b.story();
  story.restartPending = true;
  story.restartText =
      L"The computer has not been restarted since an installation that needed a restart.";
  b.Note(line,
         L"The computer has not been restarted since the last installation or removal "
         L"that needed it: the job stops.");
}

const std::vector<StoryRule> kRules = {
    {L"Starting VEXABLDN on (%d-%d-%d)\r\n", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // startMs set here is what Summary prints as the start when run.startSeen holds.
       b.story().startMs = line.timeMs;
       b.Event(line, Phase::StartUp,
               L"The program started on " + a[0] + L"-" + a[1] + L"-" + a[2] + L".");
       b.Doing(L"starting");
     }},
    {L"Cmdline arg cnt => (%d)", nullptr,
     [](StoryBuilder& b, const LogLine&, const StoryArgs& a) {
       // The count is stored for the next rule. The two-URL command line is taken as a product job
       // only when this line came before it.
       b.facts().argumentCount = static_cast<int>(NumberOr(a[0], 0));
     }},
    {L"Signature policy: %s mode, any valid signature.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().signaturePolicySeen = true;
       b.Note(line, L"Signature policy: " + a[0] + L" mode, any valid signature is accepted.");
     }},
    {L"Signature policy: %s mode, trusted signers (%s).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().signaturePolicySeen = true;
       b.Note(line, L"Signature policy: " + a[0] + L" mode, only the trusted signers (" + a[1] +
                        L") are accepted.");
     }},
    {L"The policy key cannot be read (%ld): enforce mode, no signer is trusted.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().signaturePolicySeen = true;
       b.Note(line, L"The signature policy could not be read (error " + a[0] +
                        L"): enforce mode, no signer is trusted.");
     }},
    {L"COMMAND LINE:-(%s %s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // Both URLs go into the job's URL list. The SP Urls rule may replace them later.
       AddUrl(b.story(), a[0]);
       AddUrl(b.story(), a[1]);
       // Only with exactly 3 arguments and no job chosen yet. A negative install ID means no job,
       // and the Job section prints an ID only when it is not negative. A job already set by an
       // earlier rule keeps its ID.
       if (b.facts().argumentCount == 3 && b.story().installId < 0) {
         SetJob(b, 0, L"", L"protection product install");
       }
       // The note shows the same credential-free form AddUrl stores.
       b.Note(line,
              L"URL1 " + WithoutCredentials(a[0]) + L", URL2 " + WithoutCredentials(a[1]) + L".");
     }},
    {L"COMMAND LINE:-(%d)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // The number captured by %d is not read. Matching this line alone sets the in-place product
       // job, overriding any earlier job.
       SetJob(b, 0, L"", L"protection product install of the build in place (argument \"1\")");
       b.Note(line, L"No URLs: the build already in the program folder is installed.");
     }},
    {L"Insufficent Command Line Arguments.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       RefuseCommandLine(b, line, L"too few arguments");
     }},
    {L"Invalid Command Line Arguments.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       RefuseCommandLine(b, line, L"the third argument is no known job switch");
     }},
    {L"Improper Command line (%s).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       RefuseCommandLine(b, line, L"a URL is longer than the command line admits");
     }},
    {L"Also need to install AV", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The URLs also carry a protection product job, run after the service pack.");
     }},
    {L"SP Urls:(%s) (%s)", nullptr,
     [](StoryBuilder& b, const LogLine&, const StoryArgs& a) {
       // Clearing drops the command-line URLs so that the service pack pair comes first. The AV
       // pair is appended afterwards. If an AV line came before this one, it would be cleared too.
       b.story().urls.clear();
       AddUrl(b.story(), a[0]);
       AddUrl(b.story(), a[1]);
     }},
    {L"AV Urls:(%s) (%s)", nullptr,
     [](StoryBuilder& b, const LogLine&, const StoryArgs& a) {
       AddUrl(b.story(), a[0]);
       AddUrl(b.story(), a[1]);
     }},
    {L"calling InstallVEXASP.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.facts().agentJob = true;
       // Sets only a generic name when none exists, so a name from SetJob is kept. A later SetJob
       // still replaces this one.
       if (b.story().jobName.empty()) b.story().jobName = L"client-agent job";
       b.Note(line, L"The client-agent job begins.");
     }},
    {L"UPGRADE CASE.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // Install ID, switch and name shown in the Job section for the upgrade case. The other
       // cases below follow the same pattern.
       SetJob(b, 3, L"-caupg", L"client-agent upgrade");
       b.Note(line, L"The client agent is upgraded.");
     }},
    {L"Migration CASE.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       SetJob(b, 7, L"-camgt", L"client-agent migration");
       b.Note(line, L"The client agent is migrated.");
     }},
    {L"start.", L"UpgradeRpClient",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // Like "Start" in the report rules, the bare "start." pattern carries a second field.
       SetJob(b, 4, L"-carpupg", L"relay client upgrade");
       b.Note(line, L"The relay client is upgraded.");
     }},
    {L"calling CorvaneInstaller", L"jobs.cpp",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // Marks the product job without touching the install ID, so the agent job's ID and name
       // stay in place.
       b.facts().productJob = true;
       b.Note(line, L"The protection product job carried with the service pack begins.");
     }},
    {L"CV Installation is already in progress.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // Flag only; no event is added, so the refusal shows among the notes.
       b.facts().alreadyRunning = true;
       b.Note(line, L"Another installation is already in progress: this start is refused.");
     }},
    {L"CreateEventEx failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.facts().guardFailed = true;
       b.Note(line, L"The installation guard could not be created.");
     }},
    {L"Machine is not rebooted since last Inst / UnInst.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) { NotePendingRestart(b, line); }},
    {L"STR_REBOOT_REQUIRED string found in INSTRES_LST file. (iInstallResCode : %d)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // a[0] is the result code the marker line logs, shown as is.
       b.Note(line,
              L"The restart marker InstRes.LST is there, left by an installation with "
              L"result " +
                  a[0] + L".");
     }},
    {L"Pending rename entry exist for(%s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The marker's deletion is still queued for the next restart.");
     }},
    {L"Pending rename entry not exist for(%s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"No deletion of the marker is queued for a restart.");
     }},
    {L"System is not rebooted after InstRes.LST file modified.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The last shutdown came before the marker was written.");
     }},
    {L"RegQueryValueEx failed - errorMsg(%ld).", L"shutdown_time.cpp",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // The error code from the line is not shown.
       b.Note(line, L"No last shutdown time is recorded.");
     }},
    {L"InstRes.LST file deleted so reboot is not required ", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line,
              L"The computer was restarted after the marker was written: the marker is "
              L"deleted and the job goes on.");
     }},
};

}  // namespace

// Returns the start-up rule table; valid for the program's lifetime.
const std::vector<StoryRule>& StartUpRules() { return kRules; }
