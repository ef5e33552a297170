// The walk over the pending file-rename list: which queued strings count as
// the marker's deletion.
#include <gtest/gtest.h>

#include <string>

#include "reboot/pending_rename.h"

namespace {

// Builds a multi-string from strings separated by '|' (each terminated, then
// the closing terminator).
std::wstring MultiString(const std::wstring& joined) {
  std::wstring data;
  for (wchar_t c : joined) data.push_back(c == L'|' ? L'\0' : c);
  data.push_back(L'\0');
  data.push_back(L'\0');
  return data;
}

const wchar_t kEntry[] = L"\\??\\C:\\PROG~ABC\\AGENT\\InstRes.LST";

TEST(PendingRenameWalk, FindsTheMarkerEntryOrAnyQueuedInstResList) {
  struct Case {
    const wchar_t* list;
    bool found;
  } cases[] = {
      {L"\\??\\C:\\PROG~ABC\\AGENT\\InstRes.LST|", true},
      // The prefix test ignores case and accepts longer strings.
      {L"\\??\\c:\\prog~abc\\agent\\INSTRES.LST|", true},
      {L"\\??\\C:\\PROG~ABC\\AGENT\\InstRes.LST.old|", true},
      // After other pairs, empty targets included.
      {L"\\??\\C:\\a.tmp||\\??\\C:\\b.dll|!\\??\\C:\\c.dll|\\??\\C:\\PROG~ABC\\AGENT\\InstRes.LST|",
       true},
      // Any queued path holding "InstRes.LST", as source or as target.
      {L"\\??\\D:\\Other\\InstRes.LST|", true},
      {L"\\??\\C:\\x.new|!\\??\\D:\\InstRes.LST.bak|", true},
      // The substring test regards case; the prefix does not match here.
      {L"\\??\\D:\\Other\\instres.lst|", false},
      {L"\\??\\C:\\PROG~ABC\\AGENT\\InstRes.LS|", false},
      {L"\\??\\C:\\a.tmp||\\??\\C:\\b.dll|!\\??\\C:\\c.dll|", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    std::wstring data = MultiString(c.list);
    EXPECT_EQ(c.found, MultiStringHasEntry(data.data(), data.size(), kEntry))
        << testing::PrintToString(std::wstring(c.list));
  }
}

// A list stored without its terminators is read up to its size and no
// further: the marker's name just beyond the given size is not seen.
TEST(PendingRenameWalk, StopsAtTheStoredSize) {
  std::wstring data = L"\\??\\C:\\a.tmp";
  const size_t size = data.size();
  data += L"InstRes.LST";
  EXPECT_FALSE(MultiStringHasEntry(data.data(), size, kEntry));
  EXPECT_TRUE(MultiStringHasEntry(data.data(), data.size(), kEntry));
}

}  // namespace
