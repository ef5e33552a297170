/*
 * Checks IsDiskFreeSpaceAvailable against a fake volume. The fixture installs kFakeSource, whose
 * finder hands out the Ex query only when a case marks it exported, with the cluster query as the
 * other route. Both fakes read their figures from the file-scope g_volume, which each case
 * overwrites before the call. Both fakes record the root they receive in g_rootSeen, so the tests
 * can see that the root reaches the query unchanged and that a refused root never reaches it. A
 * last test asks the real volume with no fixture.
 */
#include "integrity/disk_space.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 1 << 30 is 1073741824 bytes.
constexpr ULONGLONG kGiB = 1ULL << 30;

// What the fake volume reports; each test sets it.
struct FakeVolume {
  // When false, FindFakeEx returns null, so the code under test has only the cluster query left.
  bool exExported;
  // When false, the Ex fake fails with ERROR_NOT_READY, and the cases then expect the answer to
  // come from the cluster query.
  bool exSucceeds;
  ULONGLONG totalFree;  // the Ex form's third result; the caller's quota is 0
  // When false, the cluster fake fails too, leaving no figure at all.
  bool clustersSucceed;
  DWORD freeClusters;
  DWORD sectorsPerCluster;
  DWORD bytesPerSector;
};
// Plain globals because the fakes are free functions with no context argument to carry the case.
FakeVolume g_volume;
// Stays empty when a root is refused, because neither fake ran.
std::string g_rootSeen;

BOOL WINAPI FakeGetDiskFreeSpaceExA(LPCSTR root, PULARGE_INTEGER callerFree, PULARGE_INTEGER total,
                                    PULARGE_INTEGER totalFree) {
  g_rootSeen = root;
  if (!g_volume.exSucceeds) {
    ::SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  // With the caller's share at zero, a case such as "equal is enough" can pass only if the code
  // compares against totalFree.
  callerFree->QuadPart = 0;
  // Filled in only so the call is complete; no case depends on the total.
  total->QuadPart = g_volume.totalFree * 2;
  totalFree->QuadPart = g_volume.totalFree;
  return TRUE;
}
// A null result means the Ex query is not available, and the code must fall back to
// FakeGetDiskFreeSpaceA.
GetDiskFreeSpaceExAFn FindFakeEx() {
  return g_volume.exExported ? FakeGetDiskFreeSpaceExA : nullptr;
}
BOOL WINAPI FakeGetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                  LPDWORD freeClusters, LPDWORD totalClusters) {
  g_rootSeen = root;
  if (!g_volume.clustersSucceed) {
    ::SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  *sectorsPerCluster = g_volume.sectorsPerCluster;
  *bytesPerSector = g_volume.bytesPerSector;
  *freeClusters = g_volume.freeClusters;
  *totalClusters = g_volume.freeClusters;
  return TRUE;
}
// The first member is called to obtain the Ex query, and the second member is called directly.
const DiskSpaceSource kFakeSource = {FindFakeEx, FakeGetDiskFreeSpaceA};

class DiskSpaceTest : public ::testing::Test {
 protected:
  // Cleared so that a root recorded by an earlier test cannot satisfy a later check.
  void SetUp() override { g_rootSeen.clear(); }
  // Routes the free-space queries to the fakes while each DiskSpaceTest runs.
  ScopedDiskSpaceSourceForTest source_{&kFakeSource};
};

}  // namespace

TEST_F(DiskSpaceTest, RequiredSizeAgainstTheFreeBytesOfTheVolume) {
  // Clusters of 8 x 512 bytes; 2^20 free clusters are 4 GiB.
  struct Case {
    const char* name;
    FakeVolume volume;
    ULONGLONG required;
    bool enough;
  };
  // The cluster cases multiply free clusters by 8 × 512 = 4096 bytes. 2^20 × 4096 = 2^32, so 4 GiB
  // passes and 4 GiB + 1 fails. 3 × 2^20 × 4096 = 12 GiB, which is past 32 bits, so the product
  // must be taken in 64 bits. 10 × 4096 = 40960 is one byte short of 40961. A query that fails
  // makes the check fail even when 0 bytes are required.
  const Case cases[] = {
      {"equal is enough", {true, true, 1000, false, 0, 0, 0}, 1000, true},
      {"one byte short", {true, true, 1000, false, 0, 0, 0}, 1001, false},
      {"twice a 3 GiB file on 5 GiB", {true, true, 5 * kGiB, false, 0, 0, 0}, 6 * kGiB, false},
      {"twice a 3 GiB file on 7 GiB", {true, true, 7 * kGiB, false, 0, 0, 0}, 6 * kGiB, true},
      {"Ex fails, clusters decide", {true, false, 0, true, 1u << 20, 8, 512}, 4 * kGiB, true},
      {"Ex fails, clusters too few", {true, false, 0, true, 1u << 20, 8, 512}, 4 * kGiB + 1, false},
      {"Ex fails, clusters fail", {true, false, 0, false, 0, 0, 0}, 0, false},
      {"no Ex, cluster product above 4 GiB",
       {false, false, 0, true, 3u << 20, 8, 512},
       12 * kGiB,
       true},
      {"no Ex, clusters too few", {false, false, 0, true, 10, 8, 512}, 40961, false},
      {"no Ex, clusters fail", {false, false, 0, false, 0, 0, 0}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_volume = c.volume;
    // Cleared for each case, so the check below must come from the query this case made.
    g_rootSeen.clear();
    EXPECT_EQ(c.enough, !!IsDiskFreeSpaceAvailable("C:\\", c.required));
    // Whichever query answered, Ex or cluster, it received the root exactly as it was passed.
    EXPECT_EQ("C:\\", g_rootSeen);
  }
}

TEST_F(DiskSpaceTest, RootIsRequiredAndNeverCut) {
  g_volume = {true, true, 1000, false, 0, 0, 0};
  // A null root fails before any query runs.
  EXPECT_FALSE(IsDiskFreeSpaceAvailable(nullptr, 1));
  // A root of MAX_PATH characters is refused rather than shortened; together with the null case,
  // it leaves g_rootSeen empty.
  EXPECT_FALSE(IsDiskFreeSpaceAvailable(std::string(MAX_PATH, 'C').c_str(), 1));
  EXPECT_TRUE(g_rootSeen.empty());
  // A root without a trailing backslash is passed on as written, not extended.
  EXPECT_TRUE(IsDiskFreeSpaceAvailable("C:", 1));
  EXPECT_EQ("C:", g_rootSeen);
}

// No fixture here, so the real query answers: 1 byte should be free on C:\, and ~0ULL bytes never
// are.
TEST(DiskSpace, RealVolume) {
  EXPECT_TRUE(IsDiskFreeSpaceAvailable("C:\\", 1));
  EXPECT_FALSE(IsDiskFreeSpaceAvailable("C:\\", ~0ULL));
}
