// Searching a file window by window: matches that straddle two windows,
// both directions and going on from the other end, and the search on a
// worker thread that is found or stopped.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "manager/FileSearch.h"
#include "manager/TextLayout.h"
#include "platform/SharedReadFile.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

// The word starts 3 bytes before the 4 MiB mark, so "nee" lies before it and "dle" after it;
// neither side alone holds a match.
constexpr std::uint64_t kFirst = (4 << 20) - 3;  // across the first window's end
constexpr std::uint64_t kSecond = (8 << 20) + 5;

std::string Haystack() {
  // 9 MiB leaves room after the second word, and each replacement is as long as what it replaces,
  // so both offsets stay exact.
  std::string bytes(9 << 20, 'x');
  bytes.replace(kFirst, 6, "needle");
  bytes.replace(kSecond, 6, "needle");
  return bytes;
}

TEST(FileSearch, FindsMatchesAcrossWindowsInBothDirectionsAndGoesOnFromTheOtherEnd) {
  const std::string bytes = Haystack();
  // The offset must not exceed the size or substr throws; a length past the end is cut, so the
  // last window may be shorter.
  const TReadBytes read = [&bytes](std::uint64_t offset, std::size_t length, std::string& window) {
    window = bytes.substr(static_cast<std::size_t>(offset), length);
  };
  // With false the capitals still match the lowercase word in the bytes.
  const TTextSearch search(u"NEEDLE", TLineLayout(1250), false);
  // Forward, a match starting right at `from` counts; backward it does not, so going back from
  // kFirst wraps round to kSecond.
  const struct {
    std::uint64_t from;
    bool backward;
    std::uint64_t found;
    bool wrapped;
  } cases[] = {
      {0, false, kFirst, false},          {kFirst, false, kFirst, false}, {kFirst + 1, false, kSecond, false},
      {kSecond + 1, false, kFirst, true}, {kSecond, true, kFirst, false}, {kFirst, true, kSecond, true},
      {bytes.size(), true, kSecond, false},
  };
  for (const auto& c : cases) {
    const TFound found = FindInBytes(read, bytes.size(), search, c.from, c.backward);
    ASSERT_TRUE(found.Match) << c.from << " " << c.backward;
    EXPECT_EQ(found.Match->Offset, c.found) << c.from << " " << c.backward;
    EXPECT_EQ(found.Wrapped, c.wrapped) << c.from << " " << c.backward;
  }
  // Starting at 7 with no match anywhere, the search must still end after wrapping.
  EXPECT_FALSE(FindInBytes(read, bytes.size(), TTextSearch(u"absent", TLineLayout(1250), false), 7, false).Match);
}

TEST(FileSearch, ASearchInTheBackgroundIsFoundOrStopped) {
  // Declared first, so it is destroyed last, after the searches and the file.
  TempDir dir;
  WriteAll(dir.File("06000.mon"), Haystack());
  const auto file = std::make_shared<const platform::SharedReadFile>(platform::SharedReadFile::Open(dir.File("06000.mon")));
  {
    // Starting one byte past the first word's start leaves only kSecond ahead.
    TFileSearch search(file, file->Size(), TTextSearch(u"needle", TLineLayout(1250), true), kFirst + 1, false);
    while (!search.Done()) std::this_thread::yield();
    const TFound found = search.Result();
    ASSERT_TRUE(found.Match);
    EXPECT_EQ(found.Match->Offset, kSecond);
    EXPECT_GT(search.Searched(), 0u) << "the windows passed over count as progress";
  }
  // Going away stops a search that finds nothing.
  TFileSearch stopped(file, file->Size(), TTextSearch(u"absent", TLineLayout(1250), true), 0, true);
}

}  // namespace
}  // namespace orvel::test
