/*
 * Tests ReadFolderFiles, which takes a folder path ending in a backslash and gathers several files
 * into one FolderFiles value: the installer's result .ini files, the INSTSTS.JSON status record,
 * the InstAct.lst action list, the download times in config\vexaadv.ini and the InstRes.LST file.
 * Each test writes its files into a fresh ScratchFolder, reads the folder, then checks the fields
 * and the notes. A damaged file adds a note rather than stopping the read.
 */
#include "report/folder_files.h"

#include <gtest/gtest.h>

#include <string>

#include "unit/report/scratch_folder.h"

namespace {

// One InstAct.lst record: the text in UTF-16LE, then zero bytes up to 400.
std::string ActionRecord(const std::wstring& text) {
  std::string record = Utf16LeBytes(text);
  record.resize(400, '\0');
  return record;
}

TEST(ReadFolderFiles, EmptyFolderLeavesEverythingAbsentAndCreatesNothing) {
  ScratchFolder folder;
  const FolderFiles files = ReadFolderFiles(folder.path());
  EXPECT_FALSE(files.errorResult.present);
  EXPECT_FALSE(files.installResult.present);
  EXPECT_FALSE(files.spResult.present);
  EXPECT_FALSE(files.upResult.present);
  EXPECT_FALSE(files.statusRecordPresent);
  EXPECT_TRUE(files.installActions.empty());
  EXPECT_FALSE(files.downloadStart.present);
  EXPECT_FALSE(files.rebootMarkerPresent);
  EXPECT_TRUE(files.notes.empty());
  WIN32_FIND_DATAW found = {};
  // The path ends in a backslash, so appending "*" lists the folder's own entries; any file or
  // folder ReadFolderFiles had made would raise the count above two.
  HANDLE search = ::FindFirstFileW((folder.path() + L"*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  size_t entries = 0;
  do {
    ++entries;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  EXPECT_EQ(entries, 2u);  // "." and ".." only
}

TEST(ReadFolderFiles, ReadsEachResultFile) {
  ScratchFolder folder;
  // As WritePrivateProfileString leaves them: ANSI text, names in any case.
  ASSERT_TRUE(folder.Write(L"vexabldn.ini",
                           "[ERROR]\r\nRESULT=525\r\n[INSTALL]\r\nresult = \"1603\" \r\n"));
  ASSERT_TRUE(folder.Write(L"SPResult.ini", "[UPGRD_RESULT_INFO]\r\nInstallResult=0\r\n"));
  // A file the profile functions wrote in UTF-16 keeps its mark.
  ASSERT_TRUE(folder.Write(
      L"UPResult.ini",
      "\xFF\xFE" + Utf16LeBytes(L"[other]\r\nInstallResult=9\r\n[upgrd_result_info]\r\n"
                                L"InstallResult=102\r\n")));
  ASSERT_TRUE(
      folder.Write(L"INSTSTS.JSON", "{\"app\":1,\"dt\":\"x\",\"dtl\":\"y\",\"ecd\":535,\"hr\":0}"));
  // Each record's trailing CR LF and zero padding are left out of the expected entries.
  ASSERT_TRUE(folder.Write(L"InstAct.lst",
                           ActionRecord(L"12/13/2026[10:00:00]Downloading Build.\r\n") +
                               ActionRecord(L"12/13/2026[10:05:00]Installation Successful.\r\n")));
  ASSERT_TRUE(folder.Write(L"config\\vexaadv.ini",
                           "[ADMIN_CONSOLE_CLIENT_AGENT_ADV_SECTION]\r\navdlstart=1797184353000\r\n"
                           "avdlurlsrc=1\r\navdlend=1797184360000\r\n"));
  // Only the file's presence is expected to count; its eight bytes are arbitrary.
  ASSERT_TRUE(folder.Write(L"InstRes.LST", std::string(8, 'x')));

  const FolderFiles files = ReadFolderFiles(folder.path());
  EXPECT_TRUE(files.errorResult.present);
  EXPECT_EQ(files.errorResult.text, L"525");
  EXPECT_TRUE(files.installResult.present);
  EXPECT_EQ(files.installResult.text, L"1603");
  EXPECT_EQ(files.spResult.text, L"0");
  EXPECT_TRUE(files.upResult.present);
  EXPECT_EQ(files.upResult.text, L"102");
  EXPECT_TRUE(files.statusRecordPresent);
  EXPECT_TRUE(files.statusRecordEcdKnown);
  EXPECT_EQ(files.statusRecordEcd, 535u);
  ASSERT_EQ(files.installActions.size(), 2u);
  EXPECT_EQ(files.installActions[0], L"12/13/2026[10:00:00]Downloading Build.");
  EXPECT_EQ(files.installActions[1], L"12/13/2026[10:05:00]Installation Successful.");
  EXPECT_EQ(files.downloadStart.text, L"1797184353000");
  EXPECT_EQ(files.downloadEnd.text, L"1797184360000");
  EXPECT_TRUE(files.rebootMarkerPresent);
  EXPECT_TRUE(files.notes.empty());
}

TEST(ReadFolderFiles, DamagedFilesAreNotedNotFatal) {
  struct Case {
    const char* json;
    const wchar_t* note;  // a word the note holds, or null for none
    bool ecdKnown;
  };
  // A UTF-8 byte-order mark is accepted. Cut, empty or non-object text gives "not a JSON object".
  // An object with result but no ecd gives the result-file note. An ecd that is negative,
  // fractional or quoted gives "not a whole number".
  const Case cases[] = {
      {"{\"ecd\":0}", nullptr, true},
      {"\xEF\xBB\xBF{\"ecd\":7}", nullptr, true},
      {"{\"ecd\":", L"not a JSON object", false},
      {"", L"not a JSON object", false},
      {"[1,2]", L"not a JSON object", false},
      {"{\"result\":3}", L"installer's own result file", false},
      {"{\"ecd\":-1}", L"not a whole number", false},
      {"{\"ecd\":1.5}", L"not a whole number", false},
      {"{\"ecd\":\"525\"}", L"not a whole number", false},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.Write(L"INSTSTS.JSON", c.json));
    const FolderFiles files = ReadFolderFiles(folder.path());
    // In every case the file counts as found, whether or not its ecd could be read, and each
    // damaged case expects exactly one note.
    EXPECT_TRUE(files.statusRecordPresent) << c.json;
    EXPECT_EQ(files.statusRecordEcdKnown, c.ecdKnown) << c.json;
    if (c.note == nullptr) {
      EXPECT_TRUE(files.notes.empty()) << c.json;
    } else {
      ASSERT_EQ(files.notes.size(), 1u) << c.json;
      EXPECT_NE(files.notes[0].find(c.note), std::wstring::npos) << c.json;
    }
  }
  // Deeply nested text makes the JSON reader give up; the reader survives.
  ScratchFolder folder;
  ASSERT_TRUE(folder.Write(L"INSTSTS.JSON", std::string(100000, '[')));
  EXPECT_FALSE(ReadFolderFiles(folder.path()).statusRecordEcdKnown);
}

TEST(ReadFolderFiles, InstallActionListWithACutRecord) {
  ScratchFolder folder;
  // Three records: "first", an all-zero record, and a cut record of 12 bytes; the zero record
  // yields no entry, the cut one is still read, and one note names the file.
  ASSERT_TRUE(folder.Write(
      L"InstAct.lst", ActionRecord(L"first") + std::string(400, '\0') + Utf16LeBytes(L"cut sh")));
  const FolderFiles files = ReadFolderFiles(folder.path());
  ASSERT_EQ(files.installActions.size(), 2u);
  EXPECT_EQ(files.installActions[0], L"first");
  EXPECT_EQ(files.installActions[1], L"cut sh");
  ASSERT_EQ(files.notes.size(), 1u);
  EXPECT_NE(files.notes[0].find(L"InstAct.lst"), std::wstring::npos);
}

TEST(ReadFolderFiles, ReadsFilesTheProgramHoldsOpenForWriting) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Write(L"vexabldn.ini", "[ERROR]\r\nRESULT=102\r\n"));
  // The handle stays open during the read, so ReadFolderFiles has to open the file with sharing
  // that admits a writer; the empty notes show the read went through.
  HANDLE writer = ::CreateFileW((folder.path() + L"vexabldn.ini").c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const FolderFiles files = ReadFolderFiles(folder.path());
  ::CloseHandle(writer);
  EXPECT_EQ(files.errorResult.text, L"102");
  EXPECT_TRUE(files.notes.empty());
}

}  // namespace
