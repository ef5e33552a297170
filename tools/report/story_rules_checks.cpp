// The checks of a fetched or present file against its manifest (length,
// CRC-32, MD5, SHA-256) and the signature gate before it may run.
#include "report/story_builder.h"

namespace {

// The file being checked: the build the manifest names, or the package
// fetched last.
std::wstring BuildName(StoryBuilder& b) {
  // The manifest's build name comes first. Failing that, the local file of the last download
  // attempt is used, and with no attempt at all a fixed phrase, so every check has a subject.
  if (!b.facts().buildName.empty()) return b.facts().buildName;
  const DownloadAttempt* last = b.LastDownload();
  return last != nullptr ? last->localFile : std::wstring(L"the downloaded file");
}

void Mismatch(StoryBuilder& b, const LogLine& line, const wchar_t* kind, const std::wstring& what,
              const std::wstring& expected, const std::wstring& found) {
  // Each mismatch becomes a failed check under the build's name, with kind as its short tag and
  // what as its readable name. For a CRC-32 line with 123 and 456 the text ends "failed its CRC-32
  // check: the manifest gives 123, the file has 456."
  b.AddCheck(line, BuildName(b), kind, false,
             BuildName(b) + L" failed its " + what + L" check: the manifest gives " + expected +
                 L", the file has " + found + L".");
}

void Refused(StoryBuilder& b, const LogLine& line, const std::wstring& path,
             const std::wstring& reason) {
  // Every refusal also marks that the signature gate was reached, as do the passing and audit-mode
  // rules below.
  b.facts().signatureGateSeen = true;
  b.AddCheck(line, path, L"signature", false, FileNameOf(path) + L" is not run: " + reason + L".");
}

void PresentBuildRefused(StoryBuilder& b, const LogLine& line, const std::wstring& what) {
  // Only the latest refused item is kept as the reason: a build mismatch followed by a clean.exe
  // mismatch leaves "clean.exe".
  b.facts().presentBuildRefused = true;
  b.facts().presentBuildReason = what;
  b.AddCheck(line, what, L"crc32", false,
             L"The checksum of " + what +
                 L" in the program folder differs from the one recorded "
                 L"in buildinf.ini.");
}

const std::vector<StoryRule> kRules = {
    {L"Before calling VerifyBuildConsistency.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.facts().checksRunning = true;
       // The number of checks at this point is kept so that the closing line can tell whether any
       // check was added in between.
       b.facts().checksAtStart = b.story().checks.size();
       b.Event(line, Phase::Checks, L"Checking " + BuildName(b) + L" against the manifest.");
       b.Doing(L"checking the build against the manifest");
     }},
    {L"File length mismatch In INI (%u), From file (%I64u)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       Mismatch(b, line, L"length", L"length", a[0] + L" bytes", a[1] + L" bytes");
     }},
    {L"Checksum mismatch In INI (%u), From file (%u)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       Mismatch(b, line, L"crc32", L"CRC-32", a[0], a[1]);
     }},
    {L"MD5 mismatch In INI (%S), From file (%S)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       Mismatch(b, line, L"md5", L"MD5", a[0], a[1]);
     }},
    {L"SHA-256 mismatch In INI (%S), From file (%S)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       Mismatch(b, line, L"sha256", L"SHA-256", a[0], a[1]);
     }},
    {L"SHA-256 In INI is not %u hexadecimal digits.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.AddCheck(line, BuildName(b), L"sha256", false,
                  BuildName(b) + L" failed its SHA-256 check: the manifest's SHA-256 is not " +
                      a[0] + L" hexadecimal digits.");
     }},
    {L"After calling VerifyBuildConsistency.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       StoryFacts& facts = b.facts();
       facts.checksRunning = false;
       // A passing consistency check is added only when no check was added since the opening line.
       // With 3 checks at the start and a length mismatch adding a fourth, 4 differs from 3 and
       // nothing is added. Any check added meanwhile, even a passing one, also suppresses it.
       if (b.story().checks.size() != facts.checksAtStart) return;
       b.AddCheck(line, BuildName(b), L"consistency", true,
                  BuildName(b) + L" matches the manifest's length and MD5" +
                      (facts.manifestHasSha256 ? L" and SHA-256." : L"."));
     }},
    {L"VerifyBuildConsistency failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // The general failure is added only while checkFailed is not set, so it is not recorded on
       // top of a failure the facts already hold.
       if (!b.facts().checkFailed) {
         b.AddCheck(line, BuildName(b), L"consistency", false,
                    BuildName(b) + L" does not match its manifest.");
       }
     }},
    {L"CheckFileConsistency failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // This line carries no file name, so the check is added with an empty subject.
       b.AddCheck(line, L"", L"consistency", false,
                  L"The downloaded package does not match its manifest.");
     }},
    {L"Downloaded service pack (%s) failed its checks (%lu): downloading it again.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.AddCheck(line, a[0], L"consistency", false,
                  FileNameOf(a[0]) + L" failed its checks (" + a[1] + L"): downloaded again.");
     }},
    {L"Downloaded setup (%s) failed its checks (%lu): downloading again.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.AddCheck(line, a[0], L"consistency", false,
                  FileNameOf(a[0]) + L" failed its checks (" + a[1] + L"): downloaded again.");
     }},
    // The signature gate.
    {L"Signature of (%s) verified, signer (%s).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().signatureGateSeen = true;
       b.AddCheck(line, a[0], L"signature", true,
                  L"The signature of " + FileNameOf(a[0]) + L" is valid; signer " + a[1] + L".");
     }},
    {L"(%s) may run: %s.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().signatureGateSeen = true;
       b.Event(line, Phase::Checks, FileNameOf(a[0]) + L" may run: " + a[1] + L".");
     }},
    {L"Audit mode: (%s) runs although %s (0x%08lX).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().signatureGateSeen = true;
       // Audit mode records a passing check although the file failed the gate, because the file is
       // run anyway.
       b.AddCheck(
           line, a[0], L"signature", true,
           L"Audit mode: " + FileNameOf(a[0]) + L" runs although " + a[1] + L" (0x" + a[2] + L").");
     }},
    {L"Audit mode: (%s) runs although it could not be held (%lu).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().signatureGateSeen = true;
       b.AddCheck(line, a[0], L"signature", true,
                  L"Audit mode: " + FileNameOf(a[0]) + L" runs although it could not be held (" +
                      a[1] + L").");
     }},
    {L"(%s) is not run: %s (0x%08lX).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // The hexadecimal code arrives without a prefix, so "0x" is put before it. The next rule
       // takes the same wording with a decimal code in plain brackets.
       Refused(b, line, a[0], a[1] + L" (0x" + a[2] + L")");
     }},
    {L"(%s) is not run: %s (%lu).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       Refused(b, line, a[0], a[1] + L" (" + a[2] + L")");
     }},
    {L"Revocation of the signer of (%s) could not be checked (0x%08lX): offline.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // An offline revocation check is recorded as an event, not as a failed check.
       b.Event(line, Phase::Checks,
               L"Whether the signer of " + FileNameOf(a[0]) +
                   L" was revoked could not be checked (offline).");
     }},
    {L"Signature check failed.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       if (!b.facts().checkFailed) {
         b.AddCheck(line, L"", L"signature", false, L"The package's signature check failed.");
       }
     }},
    // A build already in build\.
    {L"check file consistency.", L"IsBuildAvailable",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.Event(line, Phase::Checks, L"Checking the build already in the program folder.");
     }},
    {L"All files are in consistent state.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // The build and clean.exe pass together under the crc32 tag, the same tag their mismatch
       // rules use.
       b.AddCheck(line, L"", L"crc32", true,
                  L"The build in the program folder and clean.exe match buildinf.ini.");
     }},
    {L"BUILD checksum MISMATCH.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       PresentBuildRefused(b, line, L"the build");
     }},
    {L"CLEAN checksum MISMATCH.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       PresentBuildRefused(b, line, L"clean.exe");
     }},
    {L"The setup (%s) is refused: %s.", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.Note(line, L"The setup " + FileNameOf(a[0]) + L" is refused: " + a[1] + L".");
     }},
};

}  // namespace

// Returns a reference to the table above; each call yields the same vector.
const std::vector<StoryRule>& CheckRules() { return kRules; }
