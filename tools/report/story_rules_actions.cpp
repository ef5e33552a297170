// After the installation: what its result leads to (the suite's marks, the
// agent restarted, other editions removed) and the restart it needs.
#include "report/story_builder.h"

namespace {

// Every action goes both into the event list, in the Actions phase or a later one, and into the
// story's action list.
void Action(StoryBuilder& b, const LogLine& line, const std::wstring& text) {
  b.AddAction(line, text);
}

// A restart asked for; at the start of a run whose restart is still pending
// it only repeats the earlier request.
void Restart(StoryBuilder& b, const LogLine& line, const std::wstring& text) {
  RunStory& story = b.story();
  // Under a pending restart the line is only a note: it sets no request, changes no restart text
  // and adds no action.
  if (story.restartPending) {
    b.Note(line, text);
    return;
  }
  story.restartRequested = true;
  // Only the first request's words become the restart text; later requests still appear as
  // actions.
  if (story.restartText.empty()) story.restartText = text;
  Action(b, line, text);
}

// Each entry pairs the program's log format with a handler that reads the texts matched by the
// format's conversions, in order, from a. No entry limits which function logged the line. Matched
// texts are quoted in the events as they were logged.
const std::vector<StoryRule> kRules = {
    {L"Calling SetRegistryEntry. Value (%s), Data (%s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // a[0] is the value and a[1] the data, in the order of the format's two %s conversions.
       b.Note(line, L"The suite's mark " + a[0] + L" = " + a[1] + L" is set on the product key.");
     }},
    {L"Calling DeleteRegistryEntry. Value (%s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.Note(line, L"The suite's mark " + a[0] + L" is taken off the product key again.");
     }},
    {L"INSTALLATION RESULT (%d)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // Text that does not parse becomes result 0 through NumberOr and is still marked known.
       InstallerRun& installer = b.story().installer;
       installer.resultKnown = true;
       installer.result = NumberOr(a[0], 0);
       // This event moves the run into the Actions phase unless it is already later, and Doing
       // records the step for a run that stops here.
       b.Event(line, Phase::Actions,
               L"The installation result is " +
                   CodeWithPhrase(CodeKind::InstallResult, installer.result) + L".");
       b.Doing(L"carrying out the actions after the installation");
     }},
    {L"CV Installation successful.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Action(b, line, L"The product was installed: the suite's marks are set on its key.");
     }},
    {L"SetRegistryEntry for Ctype failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Action(b, line, L"The suite's product type mark could not be set on the product key.");
     }},
    {L"SetRegistryEntry for Admncon failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Action(b, line, L"The suite's version mark could not be set on the product key.");
     }},
    {L"SetRegistryEntry for TDM ver failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Action(b, line, L"The suite's version mark could not be set on the product key.");
     }},
    {L"AV is of AdminCon.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Action(b, line, L"The product found belongs to the suite: it is marked as managed.");
     }},
    {L"CFGetClientVersion failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The agent's version could not be read from MSICONF.DAT.");
     }},
    {L"AV is not of TDM.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // The fact is kept for the failure cause as well as being told as an action.
       b.facts().otherEditionNotRecognised = true;
       Action(b, line,
              L"The product found is an edition the suite does not recognise: it is "
              L"removed.");
     }},
    {L"calling UnInstallAV.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Action(b, line, L"Removing the other edition of the product.");
     }},
    {L"Uninstaller exit code (%lu).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // The exit code is quoted as logged, not looked up in a code table.
       Action(b, line, L"The other edition's uninstaller ended with exit code " + a[0] + L".");
     }},
    {L"executing clean.exe.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Action(b, line, L"Running the cleaner clean.exe.");
     }},
    {L"Other Installation Error.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Action(b, line, L"The installation result is none the program knows.");
     }},
    {L"Restarting Client Agent (%s).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // The format's %s is matched, but the text does not use it.
       Action(b, line, L"Restarting the client agent.");
     }},
    {L"ExecFile successful. Client Agent restarted successfully.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Action(b, line, L"The client agent was restarted.");
     }},
    {L"ExecFile Failed. Failed to restart Client Agent.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Action(b, line, L"The client agent could not be restarted.");
     }},
    // The restart.
    {L"calling CopyOnReboot with (%s).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // The CopyOnReboot line counts as a restart request by itself, and its words become the
       // restart text when it is the first request.
       Restart(b, line,
               L"The restart marker InstRes.LST is written and its deletion queued for "
               L"the next restart.");
     }},
    {L"Preparing to show normal reboot message.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // Both prompt formats give the same words, so the story does not tell them apart.
       Restart(b, line, L"The user is asked to restart the computer.");
     }},
    {L"preparing to show native message.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Restart(b, line, L"The user is asked to restart the computer.");
     }},
    {L"Auto restarting this system.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Restart(b, line, L"The computer is restarted automatically.");
     }},
    {L"Going to Reboot the system as consent already recieved.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       Restart(b, line, L"The computer is restarted: the user has agreed already.");
     }},
    {L"Reboot required prompt already shown", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // A prompt already shown is a note, not a request, so it neither sets restartRequested nor
       // adds an action.
       b.Note(line, L"The restart prompt was shown already.");
     }},
    {L"LP_CreateProcessInContextOfLogedUser Failed.ErrorCode:(%lu), ExitCode(%lu)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // Only the first conversion, the error, goes into the text; the exit code is matched and
       // left out.
       b.Note(line,
              L"The restart prompt could not be shown: no user session to show it in "
              L"(error " +
                  a[0] + L").");
     }},
    {L"CreateProcessW successful. Process Exit code (%u)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.Note(line, L"The restart prompt was shown (its exit code " + a[0] + L").");
     }},
    {L"Preparing to show file corrupt message.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // This is a note, not an action: it does not touch the restart fields or the action list.
       b.Note(line, L"The user is told that the setup file is corrupt.");
     }},
};

}  // namespace

// The table is built once during static initialisation and returned by reference. Handlers index a
// by position, so each format's conversions must stay in the order its handler reads them.
const std::vector<StoryRule>& ActionRules() { return kRules; }
