// The client-agent jobs: the service pack (-casp, -cassp), the agent
// upgrade and migration (-caupg, -camgt), the relay client upgrade
// (-carpupg): their manifests, the tenant configuration, the user's
// consent, the updater helper and the old agent.
#include "report/story_builder.h"
#include <cwctype>

namespace {

// Compares the end of text with tail without regard to case, but only the text's end is lowered,
// so tail must be given in lower case. For L"D:\\Temp\\CAPatch.INI" and L"capatch.ini" the last
// eleven characters become "capatch.ini" and match. A text shorter than tail gives false.
bool EndsWith(const std::wstring& text, const wchar_t* tail) {
  const std::wstring end(tail);
  if (text.size() < end.size()) return false;
  std::wstring last = text.substr(text.size() - end.size());
  for (wchar_t& c : last) c = static_cast<wchar_t>(towlower(c));
  return last == end;
}

// Records which agent job the run is: the install id, the command-line switch and a readable name
// go into the story, and the agentJob fact is raised. A second call overwrites the job set by the
// first.
void SetJob(StoryBuilder& b, int installId, const wchar_t* jobSwitch, const wchar_t* name) {
  RunStory& story = b.story();
  story.installId = installId;
  story.jobSwitch = jobSwitch;
  story.jobName = name;
  b.facts().agentJob = true;
}

// Used for the first file an agent job fetches. Its bare name becomes the story's manifest file,
// which the DownloadFile rule below reads to tell the manifest from the package that follows it.
void ManifestDownload(StoryBuilder& b, const LogLine& line, const std::wstring& file) {
  b.story().manifestFile = FileNameOf(file);
  b.Event(line, Phase::Download, L"Fetching the manifest " + FileNameOf(file) + L".");
  b.Doing(L"fetching the manifest " + FileNameOf(file));
}

void FileDownloadFailed(StoryBuilder& b, const LogLine& line, const StoryArgs&) {
  b.facts().agentFileDownloadFailed = true;
  b.Note(line, L"The file could not be downloaded from either URL.");
}

void PackageManifestRefused(StoryBuilder& b, const LogLine& line, const StoryArgs&) {
  b.facts().manifestRefused = true;
  // Only the first reason is kept, so a reason already set by an earlier rule is not replaced by
  // this general one.
  if (b.facts().manifestReason.empty()) {
    b.facts().manifestReason = L"it names no usable package";
  }
  b.Note(line, L"The manifest names no usable package.");
}

// Each rule pairs a log line's format with an optional second field and a handler. The handler
// receives the values from the format's fields in order as a[0], a[1] and so on, so a[2] below is
// the FilePath.
const std::vector<StoryRule> kRules = {
    {L"Calling DownloadFile, Url1 (%s), Url2 (%s), FilePath (%s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // The local path picks the job. A path ending in caspatch.ini gives install id 2 and
       // -cassp, and one ending in capatch.ini gives id 1 and -casp. Any other path leaves the job
       // as it was.
       if (EndsWith(a[2], L"caspatch.ini")) {
         SetJob(b, 2, L"-cassp", L"client-agent server service pack");
       } else if (EndsWith(a[2], L"capatch.ini")) {
         SetJob(b, 1, L"-casp", L"client-agent service pack");
       }
       // The first download of the run is taken as the manifest. Once a manifest is recorded, here
       // or by the GetBuildInfo rule of the download rules, later downloads are the service pack
       // itself. For example, a first call for capatch.ini records it as the manifest, and a
       // second call for the package only adds a download event.
       if (b.facts().manifestFetched || !b.story().manifestFile.empty()) {
         b.Event(line, Phase::Download, L"Fetching the service pack " + FileNameOf(a[2]) + L".");
         return;
       }
       ManifestDownload(b, line, a[2]);
     }},
    {L"Calling DownloadFile, Url1 (%s), Url2 (%s), IniFile (%s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       ManifestDownload(b, line, a[2]);
     }},
    {L"downloading ini file, Url1 (%s), Url2 (%s), FilePath (%s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       ManifestDownload(b, line, a[2]);
     }},
    {L"DownloadFile failed.", nullptr, FileDownloadFailed},
    {L"GetServicePackInfo failed.", nullptr, PackageManifestRefused},
    {L"GetServicePackInfoEx failed for section (%S)", nullptr, PackageManifestRefused},
    {L"APP Name:%s", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // Names are appended as logged, so a name logged twice is listed twice. The Filename rule
       // of the download rules looks for an equal name before adding one.
       b.story().manifestNames.push_back(a[0]);
       b.Note(line, L"The manifest names " + a[0] + L".");
     }},
    {L"IsDiskFreeSpaceAvailable failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.facts().noDiskSpace = true;
       b.Note(line, L"The drive has not enough free space for the package.");
     }},
    // The tenant configuration handed to the new agent.
    {L"Not Migration case going to copy the clagnt.dat in temp.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"Preparing the tenant configuration clagnt.dat for the new agent.");
     }},
    {L"PrepareCAPackgerConfig failed", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.facts().tenantPrepareFailed = true;
       b.Note(line,
              L"The tenant configuration clagnt.dat could not be prepared for the new "
              L"agent.");
     }},
    {L"The tenant configuration is not JSON.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The installed clagnt.dat holds no JSON.");
     }},
    {L"The tenant configuration is not a JSON object.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The installed clagnt.dat holds no JSON object.");
     }},
    {L"The tenant configuration has no tenantId.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The installed clagnt.dat names no tenant.");
     }},
    {L"DecryptTenantText failed for (%s).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The installed clagnt.dat could not be opened with the tenant key.");
     }},
    // The user's consent to an automatic restart.
    {L"LaunchConsentPromt Condition Satisfied", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The upgrade restarts the computer: the user's consent is asked.");
     }},
    {L"CreateProcess Failed with return code %d, Waiting for user logon", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The consent prompt could not be shown: no user is logged on.");
     }},
    {L"Failed to launch the consent prompt.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.facts().consentFailed = true;
       b.Note(line, L"The user's consent could not be asked.");
     }},
    {L"Reboot Consent Given Going For Upgrade...", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The user agreed to the restart.");
     }},
    // The old agent and its service.
    {L"Client Agent Service Name is %s", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.Note(line, L"The old agent's service is " + a[0] + L".");
     }},
    {L"SS_CU_SetServiceSecurityW CU_SERVICE_ACCESS_GRANT_CHANGE_CONFIG Failed..", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // helperGaveUp records that the run went on without the right to change the service's
       // configuration.
       b.facts().helperGaveUp = true;
       b.Note(line,
              L"The updater helper did not grant the right to change the agent's service "
              L"in time: going on without it.");
     }},
    {L"Service stopped successfully.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The old agent's service was stopped.");
     }},
    {L"DownloadAndInstallCA failed for new client agent with error : (%lu).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       StoryFacts& facts = b.facts();
       facts.agentInnerCodeKnown = true;
       // The code is kept as a number in the facts and as the logged text in the note.
       // agentInnerCodeKnown tells a logged zero from no code at all, since 0 is also NumberOr's
       // fallback here.
       facts.agentInnerCode = NumberOr(a[0], 0);
       b.Note(line, L"The new client agent could not be installed (" + a[0] + L").");
     }},
    {L"So starting old client agent again.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // The steps that bring the old agent back are recorded with AddAction rather than Note.
       b.AddAction(line, L"The old client agent is started again and its service enabled.");
     }},
    {L"ExecFile successful. Client Agent started successfully.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.AddAction(line, L"The old client agent was started.");
     }},
    {L"Download Success case so returning from InstallVEXASP.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The new agent's setup was started: it carries on the upgrade.");
     }},
};

}  // namespace

// Returns a reference to the table above, so each caller sees the same vector and no copy is made.
const std::vector<StoryRule>& AgentJobRules() { return kRules; }
