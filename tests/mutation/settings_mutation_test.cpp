// The program's own small files, damaged: the log configuration
// config\vexaconf.ini, the advanced settings config\vexaadv.ini (written
// into while it is damaged) and the reboot marker InstRes.LST.
#include <cstring>
#include <cwchar>

#include "agent/relay_minor/minor_upgrade_mark.h"
#include "agent/consent/snooze_times.h"
#include "mutation/mutation_fixture.h"
#include "product/driver/download_timing.h"
#include "reboot/reboot_marker.h"
#include "reboot/reboot_prompt_flag.h"

using namespace mutation;
using testing_support::ProgramFolder;
using testing_support::ReadBytes;

namespace {

// The text's bytes without the terminating zero, which is the form the variant sets are built
// from.
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// Every test here writes its target file into the real program folder, so TearDown deletes all
// three files to let each later test start without them.
class SettingsMutationTest : public MutationTest {
 protected:
  void TearDown() override {
    for (const std::wstring& path : {LogConfigPath(), AdvancedPath(), MarkerPath()}) {
      ::DeleteFileW(path.c_str());
    }
    MutationTest::TearDown();
  }
  static std::wstring LogConfigPath() { return ProgramFolder() + L"config\\vexaconf.ini"; }
  static std::wstring AdvancedPath() {
    return ProgramFolder() + L"config\\" + kAdvancedSettingsFile;
  }
  static std::wstring MarkerPath() { return ProgramFolder() + L"InstRes.LST"; }
};

// The valid log configuration the variants are made from: one section holding the size and all
// four level keys.
const char kLogConfig[] =
    "[ADMIN_CONSOLE_CLIENT_AGENT_LOG_SECTION]\r\nlogfilesize=512000\r\nlogtracelevel_error=1\r\n"
    "logtracelevel_warn=1\r\nlogtracelevel_debug=0\r\nlogtracelevel_info=1\r\n";

// wcstoul's reading of an unsigned decimal: only where it is certain.
bool KnownSize(const std::wstring& text, DWORD* size) {
  // Rejecting blanks, signs, other characters and more than 9 digits leaves only text that wcstoul
  // reads exactly. Nine digits always fit a DWORD, while "9999999999" would overflow. Text such as
  // "12a" would read as 12, so its size goes unchecked.
  if (text.empty() || text.size() > 9 || std::wcsspn(text.c_str(), L"0123456789") != text.size()) {
    return false;
  }
  *size = static_cast<DWORD>(std::wcstoul(text.c_str(), nullptr, 10));
  return true;
}

TEST_F(SettingsMutationTest, DamagedLogConfigurationSwitchesOnlyLevelsThatSayOne) {
  // A fixed seed keeps every variant reproducible. The count of random variants is 300 times
  // VEXA_MUTATION_SCALE.
  VariantSet set(Text(kLogConfig), Shape::kIni, 0x5EED0501, RandomVariantCount(300));
  // The tmp folder and the configuration file are excluded, because the test itself rewrites that
  // file for every variant.
  UntouchedPlaces places({ProgramFolder() + L"tmp", LogConfigPath()});
  RunVariants("vexaconf.ini", set, &places, [&](const Variant& variant, const std::string& label) {
    ASSERT_TRUE(WriteVariantFile(LogConfigPath(), variant.bytes)) << label;
    const wchar_t* section = L"ADMIN_CONSOLE_CLIENT_AGENT_LOG_SECTION";
    // whenEmpty is the value assumed when a key is present but empty. Error and warn then count as
    // on, while debug and info stay off.
    struct Level {
      const wchar_t* key;
      const wchar_t* whenEmpty;
      DWORD bit;
    } levels[] = {{L"logtracelevel_error", L"1", LOG_LEVEL_ERROR},
                  {L"logtracelevel_warn", L"1", LOG_LEVEL_WARN},
                  {L"logtracelevel_debug", L"0", LOG_LEVEL_DEBUG},
                  {L"logtracelevel_info", L"0", LOG_LEVEL_INFO}};
    DWORD expectedMask = 0;
    for (const Level& level : levels) {
      // The expected mask is worked out by reading the file through the profile calls, with "0"
      // given as the default for a key that is absent.
      std::wstring value = ProfileText(LogConfigPath(), section, level.key, MAX_PATH, L"0");
      if (value.empty()) value = level.whenEmpty;
      // Only the exact text "1" sets a level's bit, so "2" or "01" leaves it clear.
      if (value == L"1") expectedMask |= level.bit;
    }
    std::wstring sizeText =
        ProfileText(LogConfigPath(), section, L"logfilesize", MAX_PATH, L"512000");
    if (sizeText.empty()) sizeText = L"512000";
    // Sentinels make any output that ReadLogConfig leaves unwritten visible.
    DWORD mask = 0xFFFFFFFF;
    DWORD size = 0xA5A5A5A5;
    ASSERT_TRUE(ReadLogConfig(&mask, &size)) << label;
    EXPECT_EQ(expectedMask, mask) << label;
    DWORD expectedSize = 0;
    // The size is compared only when its text has a certain reading: "512000" gives 512000, and
    // "5e5" is skipped.
    if (KnownSize(sizeText, &expectedSize)) {
      EXPECT_EQ(expectedSize, size) << label;
    }
  });
}

// The snooze list has blanks around its pieces. The second section lets the test catch writers
// that disturb keys outside their own section.
const char kAdvancedSettings[] =
    "[ADMIN_CONSOLE_CLIENT_AGENT_ADV_SECTION]\r\navdlstart=1700000000000\r\navdlurlsrc=1\r\n"
    "avdlend=1700000005000\r\nminorupgrade=0\r\nsnoozetimes=15, 60,120 ,240,71582\r\n"
    "[AGENT_OWN_SECTION]\r\nserver=mgmt.example\r\nport=443\r\n";

// A snooze time as the consent prompt may take it from the list: a piece
// between commas that is, blanks around it aside, a decimal number from 1
// to kMaxSnoozeMinutes.
bool ListsSnoozeTime(const std::wstring& list, DWORD minutes) {
  // Each pass takes the piece before the next comma and trims blanks and tabs at both ends. For
  // example, with "15, 60,120" and 60 minutes, the second piece " 60" trims to "60" and matches.
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(L',', start);
    std::wstring piece =
        list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    while (!piece.empty() && (piece.back() == L' ' || piece.back() == L'\t')) piece.pop_back();
    size_t first = 0;
    while (first < piece.size() && (piece[first] == L' ' || piece[first] == L'\t')) ++first;
    piece = piece.substr(first);
    // At most 12 digits keeps wcstoull from overflowing. Zero never matches, because the value
    // must be at least 1.
    if (!piece.empty() && piece.size() <= 12 &&
        std::wcsspn(piece.c_str(), L"0123456789") == piece.size()) {
      const unsigned long long value = std::wcstoull(piece.c_str(), nullptr, 10);
      if (value >= 1 && value <= kMaxSnoozeMinutes && value == minutes) return true;
    }
    if (comma == std::wstring::npos) return false;
    start = comma + 1;
  }
}

// The snooze times read from the damaged file, and the two writers into it:
// the reader gives the value as the platform reads it or fails on an empty
// one; each writer's key reads back as written, and every other setting
// that could be read before still reads the same.
TEST_F(SettingsMutationTest, AdvancedSettingsAreReadAsTheyStandAndWrittenWithoutLosingOthers) {
  VariantSet set(Text(kAdvancedSettings), Shape::kIni, 0x5EED0502, RandomVariantCount(300));
  UntouchedPlaces places({ProgramFolder() + L"tmp", AdvancedPath()});
  const wchar_t* section = kAdvancedSettingsSection;
  // These settings are never written by the writers, so each one that could be read beforehand
  // must read the same afterwards.
  struct Setting {
    const wchar_t* section;
    const wchar_t* key;
  } others[] = {{section, L"snoozetimes"},
                {L"AGENT_OWN_SECTION", L"server"},
                {L"AGENT_OWN_SECTION", L"port"}};
  RunVariants("vexaadv.ini", set, &places, [&](const Variant& variant, const std::string& label) {
    ASSERT_TRUE(WriteVariantFile(AdvancedPath(), variant.bytes)) << label;
    const std::wstring listed = ProfileText(AdvancedPath(), section, L"snoozetimes", 1040);
    std::wstring snoozeTimes = L"untouched";
    // The reader succeeds exactly when the listed value is not empty, and it passes that value
    // through unchanged.
    EXPECT_EQ(!listed.empty(), GetClientSnoozeTimers(&snoozeTimes)) << label;
    EXPECT_EQ(listed, snoozeTimes) << label;
    // When the list is empty, the consent prompt falls back to kDefaultSnoozeTimes, so the probes
    // check against that default instead.
    const std::wstring effective = listed.empty() ? std::wstring(kDefaultSnoozeTimes) : listed;
    // The probes cover both ends of the range: 0 and kMaxSnoozeMinutes + 1 lie outside it, while 1
    // and kMaxSnoozeMinutes lie at its limits.
    for (DWORD minutes : {0UL, 1UL, 60UL, 240UL, kMaxSnoozeMinutes, kMaxSnoozeMinutes + 1}) {
      EXPECT_EQ(ListsSnoozeTime(effective, minutes), VerifySnoozeTime(minutes))
          << label << ": " << minutes << " minutes";
    }

    std::vector<std::wstring> before;
    for (const Setting& other : others) {
      before.push_back(ProfileText(AdvancedPath(), other.section, other.key, 2048, L"<none>"));
    }
    // These values differ from the valid file's, so a write that never happened cannot pass the
    // read-back.
    const INT64 start = 1800000000000LL;
    const INT64 end = 1800000009000LL;
    const DWORD source = 2;
    ASSERT_TRUE(SetAVBuildDownloadInfo(&start, &end, &source)) << label;
    ASSERT_TRUE(SetMinorUpgradeInfo(1)) << label;
    EXPECT_EQ(L"1800000000000", ProfileText(AdvancedPath(), section, L"avdlstart", 64)) << label;
    EXPECT_EQ(L"2", ProfileText(AdvancedPath(), section, L"avdlurlsrc", 64)) << label;
    EXPECT_EQ(L"1800000009000", ProfileText(AdvancedPath(), section, L"avdlend", 64)) << label;
    EXPECT_EQ(L"1", ProfileText(AdvancedPath(), section, L"minorupgrade", 64)) << label;
    for (size_t i = 0; i < before.size(); ++i) {
      if (before[i] == L"<none>") continue;
      EXPECT_EQ(before[i],
                ProfileText(AdvancedPath(), others[i].section, others[i].key, 2048, L"<none>"))
          << label << ": " << testing_support::Narrow(others[i].key);
    }
  });
}

// The marker as written: "Reboot Required." with its terminator in UTF-16
// (34 bytes), the installation result 110, and the prompt-shown flag 1.
Bytes Marker() {
  // Sixteen characters plus the terminator make 17 UTF-16 units, or 34 bytes, stored low byte
  // first. The result and the flag follow, for 42 bytes in total.
  Bytes bytes;
  for (const wchar_t* c = L"Reboot Required.";; ++c) {
    bytes.push_back(static_cast<unsigned char>(*c & 0xFF));
    bytes.push_back(static_cast<unsigned char>(*c >> 8));
    if (*c == L'\0') break;
  }
  for (DWORD value : {110u, 1u}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
  return bytes;
}

// Little-endian word at at; every caller first checks that at + 4 bytes exist.
DWORD Le32(const Bytes& bytes, size_t at) {
  return static_cast<DWORD>(bytes[at]) | (static_cast<DWORD>(bytes[at + 1]) << 8) |
         (static_cast<DWORD>(bytes[at + 2]) << 16) | (static_cast<DWORD>(bytes[at + 3]) << 24);
}

// The marker text up to its first terminator (at most 17 characters), ASCII
// letters folded.
bool SaysRebootRequired(const Bytes& bytes) {
  std::wstring text;
  // Because i stays even and below 33, at most 17 units are read (offsets 0 to 32). A seventeenth
  // unit that is not zero makes the text too long to match.
  for (size_t i = 0; i + 1 < 34 && i + 1 < bytes.size(); i += 2) {
    const wchar_t c = static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == L'\0') break;
    text.push_back(c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c);
  }
  return text == L"reboot required.";
}

TEST_F(SettingsMutationTest, DamagedRebootMarkerIsReadOnlyWhenWholeAndKeepsItsFlagAtItsPlace) {
  // The fields are the first character, the final '.' with the terminator, the terminator alone,
  // the installation result, and the flag.
  VariantSet set(Marker(), Shape::kBinary, 0x5EED0503, RandomVariantCount(300),
                 {{0, 2}, {30, 4}, {32, 2}, {34, 4}, {38, 4}});
  UntouchedPlaces places({ProgramFolder() + L"tmp", MarkerPath()});
  RunVariants("InstRes.LST", set, &places, [&](const Variant& variant, const std::string& label) {
    const Bytes& bytes = variant.bytes;
    ASSERT_TRUE(WriteVariantFile(MarkerPath(), bytes)) << label;
    int result = 0x5A5A5A5A;
    const bool required = ReadRebootMarker(MarkerPath().c_str(), &result);
    const bool expected =
        bytes.size() >= static_cast<size_t>(kRebootMarkerSize) && SaysRebootRequired(bytes);
    ASSERT_EQ(expected, required) << label;
    // When the marker is refused, result must keep its sentinel.
    EXPECT_EQ(expected ? static_cast<int>(Le32(bytes, 34)) : 0x5A5A5A5A, result) << label;

    // The prompt-shown flag: only a 1 at offset 38 counts; otherwise 1 is
    // put there and nothing before or after it changes.
    const bool shown = bytes.size() >= 42 && Le32(bytes, 38) == 1;
    // IsRebootPromptAlreadyShown reports the flag as it stood, and when the flag is not 1 it sets
    // it.
    EXPECT_EQ(shown, IsRebootPromptAlreadyShown()) << label;
    const Bytes after = ReadBytes(MarkerPath());
    if (shown) {
      EXPECT_EQ(bytes, after) << label;
      return;
    }
    // A short file is extended to 42 bytes. For example, a 30-byte variant grows to zeros at 30 to
    // 37 followed by the flag at 38 to 41.
    ASSERT_EQ(std::max<size_t>(bytes.size(), 42), after.size()) << label;
    Bytes expectedAfter = bytes;
    expectedAfter.resize(after.size(), 0);
    // The flag bytes are taken from the result, so every other byte must equal the old file with
    // zeros added after its end.
    for (size_t i = 38; i < 42; ++i) expectedAfter[i] = after[i];
    EXPECT_EQ(expectedAfter, after) << label << ": bytes besides the flag changed";
    EXPECT_EQ(1u, Le32(after, 38)) << label;
  });
}

}  // namespace
