// The agent data store of vexamisc.dll as the program uses it: linked by
// ordinal, items of category 3 kept in config\agentstore.ini.
#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"
#include "vexamisc.h"

using namespace testing_support;

namespace {

// Default store file; SetUp and TearDown delete it so items from one test never show up in
// another.
std::wstring StoreFile() { return ProgramFolder() + L"config\\agentstore.ini"; }

class DataStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ::DeleteFileW(StoreFile().c_str()); }
  void TearDown() override { ::DeleteFileW(StoreFile().c_str()); }
};

// Plain test with no fixture: it only inspects the export table of the vexamisc.dll already loaded
// into the process, so it needs no store file.
TEST(DataStoreExportsTest, OrdinalOnlyFunctionsResolveByOrdinalAndNotByName) {
  HMODULE library = ::GetModuleHandleW(L"vexamisc.dll");
  ASSERT_NE(library, nullptr);
  struct OrdinalExport {
    WORD ordinal;
    const char* name;
  };
  const OrdinalExport kOrdinalOnly[] = {
      {1, "GetClientAgentRootDir"}, {4, "GetClientAgentTempDir"}, {8, "ReadProxySettings"},
      {16, "CLGetDataByType"},      {17, "CLSetDataByType"},      {18, "CLOpenDatabase"},
      {19, "CLCloseDatabase"},
  };
  for (const OrdinalExport& entry : kOrdinalOnly) {
    SCOPED_TRACE(entry.name);
    // MAKEINTRESOURCEA puts the ordinal in a form GetProcAddress looks up by ordinal; the lookup
    // by name must fail for these functions.
    EXPECT_NE(::GetProcAddress(library, MAKEINTRESOURCEA(entry.ordinal)), nullptr);
    EXPECT_EQ(::GetProcAddress(library, entry.name), nullptr);
  }
  const char* kByName[] = {
      "CLOpenDatabaseWithPath",
      "GetModulePathW",
      "GetNorvaleAllUsersProfilePath",
      "GetClientAgentGlobalInfoFromINI",
      "SetClientAgentGlobalInfoToINI",
      "GetClientUpgradeType",
      "GetClientAutoUpgrade",
      "SetClientAutoUpgrade",
      "GetIsAVBuildDownloaded",
      "SetIsAVBuildDownloaded",
      "GetPTPStatus",
      "SetAVUpgradeStatus",
      "GetRebootOnRedirValue",
      "SetRebootOnRedirValue",
  };
  for (const char* name : kByName) EXPECT_NE(::GetProcAddress(library, name), nullptr) << name;

  // The ordinals are the right functions: open and close through them.
  using OpenFunction = unsigned char(__cdecl*)(HAGENTSTORE*);
  using CloseFunction = unsigned char(__cdecl*)(HAGENTSTORE);
  // Calling through ordinals 18 and 19 shows they really open and close a store: the first close
  // succeeds, and a second close of the same handle fails.
  auto open = reinterpret_cast<OpenFunction>(::GetProcAddress(library, MAKEINTRESOURCEA(18)));
  auto close = reinterpret_cast<CloseFunction>(::GetProcAddress(library, MAKEINTRESOURCEA(19)));
  HAGENTSTORE store = nullptr;
  ASSERT_TRUE(open(&store));
  EXPECT_TRUE(close(store));
  EXPECT_FALSE(close(store));
}

TEST_F(DataStoreTest, ItemsRoundTripAcrossHandlesAndKeepTheirOwnSizes) {
  std::vector<unsigned char> sources(8192);
  // The pattern i*7+1 changes by 7 from byte to byte, so a read that is shifted or cut would no
  // longer compare equal.
  for (size_t i = 0; i < sources.size(); ++i) sources[i] = static_cast<unsigned char>(i * 7 + 1);
  const BYTE pending = 1;
  const DWORD flag = 0x01020304;

  HAGENTSTORE store = nullptr;
  ASSERT_TRUE(CLOpenDatabase(&store));
  EXPECT_TRUE(CLSetDataByType(store, 40, 3, 8192, sources.data()));
  EXPECT_TRUE(CLSetDataByType(store, 47, 3, 1, &pending));
  EXPECT_TRUE(CLSetDataByType(store, 54, 3, 4, &flag));
  EXPECT_TRUE(CLCloseDatabase(store));

  ASSERT_TRUE(CLOpenDatabase(&store));
  std::vector<unsigned char> read(8192);
  EXPECT_TRUE(CLGetDataByType(store, 40, 3, 8192, read.data()));
  EXPECT_EQ(read, sources);
  BYTE pendingRead = 0;
  EXPECT_TRUE(CLGetDataByType(store, 47, 3, 1, &pendingRead));
  EXPECT_EQ(pendingRead, 1);
  DWORD flagRead = 0;
  EXPECT_TRUE(CLGetDataByType(store, 54, 3, 4, &flagRead));
  EXPECT_EQ(flagRead, flag);
  // A shorter item fills the rest of a larger buffer with zeros ...
  DWORD wide = 0xFFFFFFFF;
  // A 1-byte item read into 4 bytes yields the byte and then zeros, so on this little-endian
  // layout the DWORD reads 1.
  EXPECT_TRUE(CLGetDataByType(store, 47, 3, 4, &wide));
  EXPECT_EQ(wide, 1u);
  // ... and a longer one is refused rather than cut.
  BYTE narrow = 0xEE;
  // A 4-byte item does not fit a 1-byte buffer: the call fails and sets ERROR_INSUFFICIENT_BUFFER
  // instead of copying part of it.
  EXPECT_FALSE(CLGetDataByType(store, 54, 3, 1, &narrow));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_TRUE(CLCloseDatabase(store));
}

// Only category 3 is accepted (2 and 4 are refused); a zero size, a null buffer and a null
// out-handle are each refused too.
TEST_F(DataStoreTest, RefusesMissingItemsOtherCategoriesAndBadArguments) {
  HAGENTSTORE store = nullptr;
  ASSERT_TRUE(CLOpenDatabase(&store));
  DWORD value = 5;
  EXPECT_FALSE(CLGetDataByType(store, 65, 3, 4, &value));  // never stored
  EXPECT_FALSE(CLSetDataByType(store, 65, 2, 4, &value));
  EXPECT_FALSE(CLSetDataByType(store, 65, 4, 4, &value));
  EXPECT_TRUE(CLSetDataByType(store, 65, 3, 4, &value));
  EXPECT_FALSE(CLGetDataByType(store, 65, 0, 4, &value));
  EXPECT_FALSE(CLGetDataByType(store, 65, 3, 0, &value));
  EXPECT_FALSE(CLGetDataByType(store, 65, 3, 4, nullptr));
  EXPECT_FALSE(CLSetDataByType(store, 66, 3, 0, &value));
  EXPECT_FALSE(CLSetDataByType(store, 66, 3, 4, nullptr));
  EXPECT_TRUE(CLCloseDatabase(store));
  EXPECT_FALSE(CLOpenDatabase(nullptr));
}

// A closed handle, the made-up value 0x1234 and null all fail in set, get and close, and the
// second open handle keeps working afterwards.
TEST_F(DataStoreTest, ClosedAndMadeUpHandlesFailSafely) {
  HAGENTSTORE store = nullptr;
  ASSERT_TRUE(CLOpenDatabase(&store));
  HAGENTSTORE other = nullptr;
  ASSERT_TRUE(CLOpenDatabase(&other));
  EXPECT_TRUE(CLCloseDatabase(store));
  DWORD value = 1;
  EXPECT_FALSE(CLSetDataByType(store, 56, 3, 4, &value));
  EXPECT_FALSE(CLGetDataByType(store, 56, 3, 4, &value));
  EXPECT_FALSE(CLCloseDatabase(store));
  HAGENTSTORE madeUp = reinterpret_cast<HAGENTSTORE>(static_cast<UINT_PTR>(0x1234));
  EXPECT_FALSE(CLSetDataByType(madeUp, 56, 3, 4, &value));
  EXPECT_FALSE(CLCloseDatabase(madeUp));
  EXPECT_FALSE(CLCloseDatabase(nullptr));
  // The other handle is untouched by all of that.
  EXPECT_TRUE(CLSetDataByType(other, 56, 3, 4, &value));
  EXPECT_TRUE(CLCloseDatabase(other));
}

TEST_F(DataStoreTest, CorruptStoredValuesAreRefused) {
  // Values are written by hand in the hex text form the store uses, to feed the reader three
  // values it must refuse.
  ASSERT_TRUE(WriteText(StoreFile(), "[CATEGORY_3]\r\n47=1\r\n54=ZZ\r\n56=\r\n"));
  HAGENTSTORE store = nullptr;
  ASSERT_TRUE(CLOpenDatabase(&store));
  DWORD value = 0;
  EXPECT_FALSE(CLGetDataByType(store, 47, 3, 4, &value));  // odd length
  EXPECT_FALSE(CLGetDataByType(store, 54, 3, 4, &value));  // not hex
  EXPECT_FALSE(CLGetDataByType(store, 56, 3, 4, &value));  // empty
  EXPECT_TRUE(CLCloseDatabase(store));
}

TEST_F(DataStoreTest, AnotherInstallationsStoreIsSeparate) {
  TempFolder other;
  std::wstring otherConfig = other.path() + L"config\\";
  ASSERT_TRUE(::CreateDirectoryW(otherConfig.c_str(), nullptr));
  // First and last bytes are set, so a shifted or shortened read of the 150 bytes compares
  // unequal.
  BYTE data[150] = {};
  data[0] = 0x42;
  data[149] = 0x43;

  HAGENTSTORE store = nullptr;
  // CLOpenDatabaseWithPath keeps the store in the given config folder: the item written there is
  // absent from the default store and is found again only through the same path.
  ASSERT_TRUE(CLOpenDatabaseWithPath(&store, otherConfig.c_str()));
  EXPECT_TRUE(CLSetDataByType(store, 2, 3, sizeof data, data));
  EXPECT_TRUE(CLCloseDatabase(store));
  EXPECT_TRUE(FileExists(otherConfig + L"agentstore.ini"));

  ASSERT_TRUE(CLOpenDatabase(&store));
  BYTE read[150] = {};
  EXPECT_FALSE(CLGetDataByType(store, 2, 3, sizeof read, read));
  EXPECT_TRUE(CLCloseDatabase(store));

  ASSERT_TRUE(CLOpenDatabaseWithPath(&store, otherConfig.c_str()));
  EXPECT_TRUE(CLGetDataByType(store, 2, 3, sizeof read, read));
  EXPECT_EQ(0, memcmp(read, data, sizeof data));
  EXPECT_TRUE(CLCloseDatabase(store));

  // A path whose folder does not exist, and a null path, both fail to open.
  EXPECT_FALSE(CLOpenDatabaseWithPath(&store, (other.path() + L"missing\\config\\").c_str()));
  EXPECT_FALSE(CLOpenDatabaseWithPath(&store, nullptr));
}

}  // namespace
