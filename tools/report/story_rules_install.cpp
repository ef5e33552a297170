// The installer: its command line, its start, exit code and result, and the
// agent jobs' setups.
#include "report/story_builder.h"
#include "report/url_text.h"

namespace {

// Marks the result file as unusable and keeps only the first reason, so later lines about the same
// file do not replace the cause logged first.
void ResultUnreadable(StoryBuilder& b, const LogLine& line, const std::wstring& reason) {
  StoryFacts& facts = b.facts();
  facts.resultUnreadable = true;
  if (facts.resultReason.empty()) facts.resultReason = reason;
  b.Note(line, L"The installer's result file INSTSTS.JSON cannot be taken: " + reason + L".");
}

// installerNotStarted is raised by each rule that reports a setup that never ran, along with an
// installer event.
void NotStarted(StoryBuilder& b, const LogLine& line, const std::wstring& text) {
  b.facts().installerNotStarted = true;
  b.Event(line, Phase::Installer, text);
}

const std::vector<StoryRule> kRules = {
    {L"Calling UninstallOldClientIfExits.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"Looking for an older client agent to remove.");
     }},
    {L"GetAlternatePath  failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.facts().installFolderFailed = true;
       b.Note(line, L"The installation folder could not be prepared.");
     }},
    {L"SecureProductFolder (%s) failed - Error Code (%lu).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().installFolderFailed = true;
       b.Note(line, L"The installation folder " + a[0] + L" was refused (error " + a[1] + L").");
     }},
    {L"Installation Path (%s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.Note(line, L"The product is installed into " + a[0] + L".");
     }},
    {L"calling RunCorvaneInstaller.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Event(line, Phase::Installer, L"Running the product's setup.");
       b.Doing(L"running the product's setup");
     }},
    {L"This is minor upgrade, hence installing the upgrade pack", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Event(line, Phase::Installer, L"A minor upgrade: the upgrade pack is installed.");
       b.Doing(L"installing the minor upgrade pack");
     }},
    {L"Installation path:- (%s).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // The command line is stored and shown only after credentials are taken out.
       b.story().installer.commandLine = WithoutCredentials(a[0]);
       b.Event(line, Phase::Installer,
               L"The setup's command line: " + WithoutCredentials(a[0]) + L".");
     }},
    {L"calling CreateProcess", L"StartInstallerAndWait",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // started is raised as soon as the process is about to be created. The shell-failure rule
       // below lowers it again if the fallback also fails.
       b.story().installer.started = true;
       b.Event(line, Phase::Installer, L"Starting the setup.");
       b.Doing(L"waiting for the setup to finish");
     }},
    {L"CreateProces failed - Error Code (%d) so calling PsShellExec", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.Note(line, L"The setup could not be started (error " + a[0] +
                        L"): trying to start it through the shell.");
     }},
    {L"PsShellExecFile failed for AV installtion, Critical : %lu", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // Undoes the started flag set by the CreateProcess line, since neither way started the
       // setup.
       b.story().installer.started = false;
       NotStarted(
           b, line,
           L"The setup could not be started through the shell either (error " + a[0] + L").");
     }},
    {L"Started through the shell: no process to wait for.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The setup was started through the shell: its end cannot be waited for.");
     }},
    {L"GetExitCodeProcess: exitcode - (%d).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       InstallerRun& installer = b.story().installer;
       // A logged exit code shows that the setup ran, so started is raised here whatever an
       // earlier line said.
       installer.started = true;
       installer.exitCodeKnown = true;
       // exitCodeKnown tells a logged exit code of 0 from no exit code at all.
       installer.exitCode = NumberOr(a[0], 0);
       b.Event(line, Phase::Installer, L"The setup ended with exit code " + a[0] + L".");
     }},
    {L"error code match found.", L"CheckErrorCode",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // setupFailureExit records that the exit code matched one of the setup's failure codes.
       b.facts().setupFailureExit = true;
       b.Note(line, L"The exit code is one of the setup's failure codes.");
     }},
    {L"ecd: %lu", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       InstallerRun& installer = b.story().installer;
       installer.resultKnown = true;
       // The result is kept as a number and shown with the phrase that CodeWithPhrase gives for
       // the InstallResult kind.
       installer.result = NumberOr(a[0], 0);
       b.Note(line, L"The setup's result file gives " +
                        CodeWithPhrase(CodeKind::InstallResult, installer.result) + L".");
     }},
    {L"Installation result file was not written by this installer.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       ResultUnreadable(b, line, L"the setup left none of its own (the one there is older)");
     }},
    {L"Failed to open Installation result file.", L"ReadWholeFile",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // This log text appears in two rules. This one, with ReadWholeFile as its second field, is
       // listed before the one without it and gives a different reason.
       ResultUnreadable(b, line, L"it is empty or could not be read");
     }},
    {L"Failed to open Installation result file.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       ResultUnreadable(b, line, L"it could not be opened");
     }},
    {L"Json parsing failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       ResultUnreadable(b, line, L"it is no JSON");
     }},
    {L"Json empty", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       ResultUnreadable(b, line, L"it is empty");
     }},
    {L"ecd is no unsigned integer.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       ResultUnreadable(b, line, L"its \"ecd\" is missing or no whole number");
     }},
    {L"Installation result file of %I64d bytes is larger than %lu bytes.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       ResultUnreadable(b, line, L"it is larger than the program reads");
     }},
    {L"Reading the installation result raised: %S", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       ResultUnreadable(b, line, L"it could not be read as a result");
     }},
    {L"RunCorvaneInstaller failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The installation failed.");
     }},
    {L"PsShellExecFile successful, exit code (%lu).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       InstallerRun& installer = b.story().installer;
       // The upgrade pack runs through the shell, and its exit code is stored as the installer's
       // own.
       installer.started = true;
       installer.exitCodeKnown = true;
       installer.exitCode = NumberOr(a[0], 0);
       b.Event(line, Phase::Installer, L"The upgrade pack ended with exit code " + a[0] + L".");
     }},
    {L"PsShellExecFile failed - Error Code (%lu).", L"minor_upgrade.cpp",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       NotStarted(b, line, L"The upgrade pack could not be started (error " + a[0] + L").");
     }},
    // The agent jobs' setups.
    {L"Relay setup command (%s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       RunStory& story = b.story();
       story.installer.commandLine = WithoutCredentials(a[0]);
       // The relay job is set only while installId is negative, so a job already set, such as id 1
       // or 2 by the agent-job rules, is kept.
       if (story.installId < 0) {
         story.installId = 4;
         story.jobSwitch = L"-carpupg";
         story.jobName = L"relay client upgrade";
       }
       b.Event(line, Phase::Installer, L"Starting the relay client's setup.");
     }},
    {L"Relay setup (%s) is not started.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // After a refused signature the setup is not started for that reason.
       if (b.facts().checkFailed) {
         // After a failed check the refusal is only noted, so installerNotStarted is not raised
         // for a setup held back by that check.
         b.Note(line, L"The relay client's setup " + FileNameOf(a[0]) + L" is not started.");
         return;
       }
       NotStarted(b, line, L"The relay client's setup " + FileNameOf(a[0]) + L" is not started.");
     }},
    {L"szFile :(%s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // The agent's setup counts as started from the line that names its file.
       b.story().installer.started = true;
       b.Event(line, Phase::Installer,
               L"Starting the new agent's setup " + FileNameOf(a[0]) + L".");
       b.Doing(L"starting the new agent's setup");
     }},
    {L"The setup is not held: it is not started.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       NotStarted(b, line, L"The new agent's setup is not started.");
     }},
    {L"PsShellExecFile failed, Critical : %lu", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       NotStarted(b, line, L"The new agent's setup could not be started (error " + a[0] + L").");
     }},
    {L"ExecFile failed.", L"service_pack_job.cpp",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       NotStarted(b, line, L"The service pack could not be started.");
     }},
};

}  // namespace

// Returns a reference to the table above; each call yields the same vector.
const std::vector<StoryRule>& InstallRules() { return kRules; }
