// The fetch: the download library, each attempt at the manifest and the
// build (with or without the proxy) and its status, the manifest's names,
// the free space, and the agent jobs' file downloads.
#include "report/story_builder.h"
#include "report/story_url.h"
#include "report/url_text.h"

namespace {

// Credentials are stripped from the URL before it is stored. a[1] is the local file, and viaProxy
// tells whether the attempt used the proxy settings; only the pfnDownloadFileEx(%s, %s) rule
// passes true.
void Begin(StoryBuilder& b, const LogLine& line, const StoryArgs& a, bool viaProxy) {
  b.BeginDownload(line, WithoutCredentials(a[0]), a[1], viaProxy);
}

// Every success line closes the open attempt with the same fixed status 101, whichever URL or
// proxy case succeeded.
void Fetched(StoryBuilder& b, const LogLine& line, const StoryArgs&) { b.EndDownload(line, 101); }

void FailedWithStatus(StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
  // Failures pass the logged error code as the attempt's status, with 0 as NumberOr's fallback.
  b.EndDownload(line, NumberOr(a[0], 0));
}

// The same file again, through the proxy or not (the library's own
// second try of one file).
void Again(StoryBuilder& b, const LogLine& line, bool viaProxy) {
  // With no earlier attempt the line adds nothing, since there is no URL or file to repeat.
  const DownloadAttempt* last = b.LastDownload();
  if (last == nullptr) return;
  // The URL and file are copied before BeginDownload is called, so nothing read through last is
  // used after a new attempt has begun.
  const std::wstring url = last->url;
  const std::wstring file = last->localFile;
  b.BeginDownload(line, url, file, viaProxy);
}

void RefuseManifest(StoryBuilder& b, const LogLine& line, const std::wstring& reason) {
  StoryFacts& facts = b.facts();
  facts.manifestRefused = true;
  // Only the first reason is kept. If a missing section is logged before "GetBuildInfo failed.",
  // the reason stays "its section for this system or one of its values is missing".
  if (facts.manifestReason.empty()) facts.manifestReason = reason;
  b.Note(line, L"The manifest cannot be used: " + reason + L".");
}

void ImproperProxy(StoryBuilder& b, const LogLine& line, const StoryArgs&) {
  // Two log spellings of the same condition share this handler.
  b.facts().improperProxy = true;
  b.Note(line,
         L"The agent's proxy settings are switched on but name no proxy server: they are "
         L"not used.");
}

const std::vector<StoryRule> kRules = {
    {L"calling DownloadCVBuild2.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // productJob marks a build download for the product, as distinct from the agent jobs, which
       // set agentJob.
       b.facts().productJob = true;
       b.Event(line, Phase::Download, L"Fetching the build.");
       b.Doing(L"fetching the build");
     }},
    {L"Auto upgrade case so copying the file", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Event(line, Phase::Download,
               L"The build is taken from the agent's download folder (automatic upgrade).");
     }},
    {L"calling LoadLibrary(%s).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.Event(line, Phase::Download, L"Loading the download library " + FileNameOf(a[0]) + L".");
       b.Doing(L"loading the download library");
     }},
    {L"LoadLibrary failed - Error Code (%d).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().libraryFailed = true;
       b.Note(line, L"The download library could not be loaded (error " + a[0] + L").");
     }},
    {L"GetProcAddress failed - Error Code (%d).", L"download_library.cpp",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().libraryFailed = true;
       b.Note(line,
              L"The download library lacks a function the program needs (error " + a[0] + L").");
     }},
    // Attempts and their outcomes.
    {L"calling pfnCVDownloadFileEx(%s, %s) WITHOUT proxy settings.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) { Begin(b, line, a, false); }},
    {L"calling pfnCVDownloadFileEx(%s, %s) without proxy settings.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) { Begin(b, line, a, false); }},
    {L"calling pfnDownloadFileEx(%s, %s).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) { Begin(b, line, a, true); }},
    {L"calling pfnCVAC3DownloadFileEx(%s, %s) WITHOUT using proxy settings.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) { Begin(b, line, a, false); }},
    {L"calling pfnDownloadFileEx with Proxy Settings.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) { Again(b, line, true); }},
    {L"calling pfnDownloadFileEx without Proxy Settings.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) { Again(b, line, false); }},
    {L"CASE 1: Download with 1st URL witout Proxy Settings. SUCCESSFUL.", nullptr, Fetched},
    {L"CASE 3: Download with 2nd URL witout Proxy Settings. SUCCESSFUL.", nullptr, Fetched},
    {L"CASE 4: Download with 1st URL WITH Proxy Settings. SUCCESSFUL.", nullptr, Fetched},
    {L"CASE 5: Download with 2nd URL WITH Proxy Settings. SUCCESSFUL.", nullptr, Fetched},
    {L"CV downloading complete.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // The completion line marks the build as fetched before it closes the attempt like any
       // other success line.
       b.facts().buildFetched = true;
       Fetched(b, line, a);
     }},
    {L"pfnCVAC3DownloadFileEx successful.", nullptr, Fetched},
    {L"pfnCVDownloadFileEx failed - Error Code (%d).", nullptr, FailedWithStatus},
    {L"pfnDownloadFileEx failed - Error Code (%d).", nullptr, FailedWithStatus},
    {L"download failed - Error Code (%d).", nullptr, FailedWithStatus},
    {L"pfnCVAC3DownloadFileEx failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // Only the open attempt's end time is set here. No status is passed, unlike the lines that
       // log an error code.
       DownloadAttempt* attempt = b.OpenDownload();
       if (attempt == nullptr) return;
       attempt->endMs = line.timeMs;
       b.Note(line, L"The download of " + attempt->localFile + L" without a proxy failed.");
     }},
    {L"FreeLibrary suucessful.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // The library's try through the proxy settings logs no success line.
       if (b.OpenDownload() != nullptr) Fetched(b, line, a);
     }},
    // Proxy settings.
    {L"ReadProxySettings: Imporper poxy data.", nullptr, ImproperProxy},
    {L"ReadProxySettings: improper Proxy data.", nullptr, ImproperProxy},
    {L"The Proxy Server Name is (%s) and Proxy port no is (%d).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.Note(line, L"The agent's proxy: " + ServerForStory(a[0]) + L", port " + a[1] + L".");
     }},
    {L"ReadProxySettings failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The agent's proxy settings could not be read.");
     }},
    {L"Continue with URL (%d).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"Going on with the second URL.");
     }},
    {L"Try with alternate URL.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The manifest allows the second location: going on with the second URL.");
     }},
    {L"Continue with next URL.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The manifest allows the second location: going on with the second URL.");
     }},
    {L"CASE: ******FAILED WITH ALL CASES******.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"Every way to fetch the manifest has failed.");
     }},
    {L"CASE 7: ******FAILED WITH ALL CASES******.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"Every way to fetch the manifest has failed.");
     }},
    // The manifest.
    {L"Calling GetBuildInfo for (%s).", L"DownloadCVBuild",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       const std::wstring name = FileNameOf(a[0]);
       // A prefix test at position 0 skips names starting with "old_", so "old_capatch.ini" leaves
       // manifestFetched and manifestFile untouched.
       if (name.rfind(L"old_", 0) == 0) return;  // the last run's manifest
       b.facts().manifestFetched = true;
       // Setting manifestFile here also makes later agent-job DownloadFile lines count as package
       // downloads rather than manifests.
       b.story().manifestFile = name;
       b.Note(line, L"Reading the manifest " + name + L".");
     }},
    {L"Filename (%s), Filelength (%u), MD5 (%S)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       RunStory& story = b.story();
       StoryFacts& facts = b.facts();
       // length starts at -1, which is the value stored when ParseNumber does not write one.
       long long length = -1;
       ParseNumber(a[1], &length);
       facts.buildName = a[0];
       facts.manifestLength = length;
       bool known = false;
       // The build name is appended only when no equal name is listed, compared exactly. A
       // "setup.exe" already added by an APP Name line is not added again, but "Setup.exe" would
       // be.
       for (const std::wstring& name : story.manifestNames) known = known || name == a[0];
       if (!known) story.manifestNames.push_back(a[0]);
       b.Note(line, L"The manifest names the build " + a[0] + L" of " + a[1] + L" bytes.");
     }},
    {L"SHA-256 (%s)", L"manifest_values.cpp",
     [](StoryBuilder& b, const LogLine&, const StoryArgs&) { b.facts().manifestHasSha256 = true; }},
    {L"sha256 (%s) is not %u hexadecimal digits: the file will fail its check.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // Even a digest of the wrong length raises manifestHasSha256, so the manifest still counts
       // as carrying a SHA-256.
       b.facts().manifestHasSha256 = true;
       b.Note(line, L"The manifest's SHA-256 is no digest: the file will fail its check.");
     }},
    {L"GetBuildInfo failed.", L"DownloadCVBuild",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       RefuseManifest(b, line, L"it names no usable build");
     }},
    {L"File name is not a plain file name (%s).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       RefuseManifest(b, line, L"the file name it gives is not a plain file name");
     }},
    {L"File name is no program name or names a file of the suite (%s).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       RefuseManifest(b, line,
                      L"the file name it gives is no program name, or names a file of the suite");
     }},
    {L"File name too long (%u characters).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       RefuseManifest(b, line, L"the file name it gives is too long (" + a[0] + L" characters)");
     }},
    {L"GetPrivateProfileString (%s) failed - Error Code (%d).", L"build_manifest.cpp",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       RefuseManifest(b, line, L"its section for this system or one of its values is missing");
     }},
    {L"Insufficient disk space.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.facts().noDiskSpace = true;
       b.Note(line, L"The drive has not enough free space for the build.");
     }},
    {L"DownloadCVBuild2 failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Note(line, L"The build could not be fetched.");
     }},
    {L"AV Downloaded from %s URL", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // An empty URL adds no note.
       if (a[0].empty()) return;
       b.Note(line, L"The build came from " + WithoutCredentials(a[0]) + L".");
     }},
};

}  // namespace

// Returns a reference to the table above; each call yields the same vector.
const std::vector<StoryRule>& DownloadRules() { return kRules; }
