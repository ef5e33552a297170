/*
 * Tests MatchFormat, which checks whether a logged message is the whole text a printf-style format
 * would produce and, if so, returns the text each conversion took, in order, as strings. A table
 * of rows pairs formats with messages and the expected arguments. Two further tests check that
 * percent signs in the message are plain text and that an unsupported conversion matches nothing.
 */
#include "report/format_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// format is the printf-style pattern and message is the text to test; arguments is compared only
// when matches is true.
struct MatchCase {
  const wchar_t* format;
  const wchar_t* message;
  bool matches;
  std::vector<std::wstring> arguments;
};

// Rows show %s taking the shortest text that lets the rest match, even beside another %s. %d takes
// a sign, %08lX takes the hex digits after the literal "0x", and the l, ll and I64 prefixes are
// accepted. %% matches one "%", a leading space in the format and a trailing space in the message
// are ignored, and %d needs at least one digit.
const MatchCase kCases[] = {
    {L"calling pfnCVDownloadFileEx(%s, %s) WITHOUT proxy settings.",
     L"calling pfnCVDownloadFileEx(http://h:1/b/vexadef.ini, Z:\\p\\build\\vexadef.ini) WITHOUT "
     L"proxy settings.",
     true,
     {L"http://h:1/b/vexadef.ini", L"Z:\\p\\build\\vexadef.ini"}},
    // Parentheses and ", " inside the captured path: the text conversions
    // give back characters until the rest of the format matches.
    {L"calling pfnCVDownloadFileEx(%s, %s) WITHOUT proxy settings.",
     L"calling pfnCVDownloadFileEx(http://h/a (x), y/f.ini, C:\\Program Files (x86)\\p\\f.ini) "
     L"WITHOUT proxy settings.",
     true,
     {L"http://h/a (x)", L"y/f.ini, C:\\Program Files (x86)\\p\\f.ini"}},
    {L"Signature of (%s) verified, signer (%s).",
     L"Signature of (C:\\a (1)\\vexasetup.exe) verified, signer (7bf4).",
     true,
     {L"C:\\a (1)\\vexasetup.exe", L"7bf4"}},
    {L"(%s) is not run: %s (0x%08lX).",
     L"(C:\\b (2)\\s.exe) is not run: no valid signature (0x800B0100).",
     true,
     {L"C:\\b (2)\\s.exe", L"no valid signature", L"800B0100"}},
    {L"GetExitCodeProcess: exitcode - (%d).",
     L"GetExitCodeProcess: exitcode - (-1).",
     true,
     {L"-1"}},
    {L"GetExitCodeProcess: exitcode - (%d).", L"GetExitCodeProcess: exitcode - (abc).", false, {}},
    {L"File length mismatch In INI (%u), From file (%I64u)",
     L"File length mismatch In INI (774688), From file (774689)",
     true,
     {L"774688", L"774689"}},
    {L"t64dlStartTime:(%lld)", L"t64dlStartTime:(1797184353000)", true, {L"1797184353000"}},
    {L"InstallVEXASP failed(%lu)", L"InstallVEXASP failed(574)", true, {L"574"}},
    {L"Checksum mismatch In INI (%u), From file (%u)",
     L"Checksum mismatch In INI (1), From file (2)",
     true,
     {L"1", L"2"}},
    {L"Mark %c done, 100%% (%x)", L"Mark Y done, 100% (ff)", true, {L"Y", L"ff"}},
    {L"%s too long (%s%s).", L"URL too long (ab).", true, {L"URL", L"", L"ab"}},
    // The start line's format ends in a line break the reader may keep or not.
    {L"Starting VEXABLDN on (%d-%d-%d)\r\n",
     L"Starting VEXABLDN on (13-12-2026)\n",
     true,
     {L"13", L"12", L"2026"}},
    {L"Starting VEXABLDN on (%d-%d-%d)\r\n",
     L"Starting VEXABLDN on (13-12-2026)",
     true,
     {L"13", L"12", L"2026"}},
    // A message that spans lines.
    {L"Write [ErrNo - %d, ErrMsg - %s] to file (%s)",
     L"Write [ErrNo - 10, ErrMsg - 12/13/2026[17:52:33]Downloading Shield Build.\n] to file "
     L"(Z:\\p\\InstAct.lst)",
     true,
     {L"10", L"12/13/2026[17:52:33]Downloading Shield Build.\n", L"Z:\\p\\InstAct.lst"}},
    {L" TrustMe success.", L"TrustMe success.", true, {}},
    // The whole message, not a part of it.
    {L"CV downloading complete.", L"CV downloading complete. And more.", false, {}},
    {L"ERROR CODE:-(%d)", L"ERROR CODE:-(568) ", true, {L"568"}},
    {L"ERROR CODE:-(%d)", L"ERROR CODE:-()", false, {}},
    // A number that the text after it needs a digit of.
    {L"(%d1)", L"(251)", true, {L"25"}},
};

TEST(FormatMatch, TableOfFormatsAndMessages) {
  for (const MatchCase& row : kCases) {
    std::vector<std::wstring> arguments;
    SCOPED_TRACE(row.message);
    // ASSERT ends the loop at the first row whose result is wrong, and SCOPED_TRACE names that
    // row's message.
    ASSERT_EQ(MatchFormat(row.format, row.message, &arguments), row.matches) << row.format;
    if (row.matches) {
      EXPECT_EQ(arguments, row.arguments);
    }
  }
}

TEST(FormatMatch, MessageIsNeverReadAsAFormat) {
  std::vector<std::wstring> arguments;
  // The % signs in the message are compared only as text: "%s%s%n%d" does not begin with "Path (",
  // and inside the brackets it is taken whole as the one argument.
  EXPECT_FALSE(MatchFormat(L"Path (%s).", L"%s%s%n%d", &arguments));
  EXPECT_TRUE(MatchFormat(L"Path (%s).", L"Path (%s%n%d).", &arguments));
  EXPECT_EQ(arguments, std::vector<std::wstring>{L"%s%n%d"});
}

TEST(FormatMatch, UnknownConversionMatchesNothing) {
  // %f is not among the conversions the matcher knows, and a lone "%" at the end of a format is no
  // conversion, so both fail even against identical text; null is passed for the arguments.
  EXPECT_FALSE(MatchFormat(L"value %f", L"value 1.5", nullptr));
  EXPECT_FALSE(MatchFormat(L"value %", L"value %", nullptr));
}

}  // namespace
