// The search across every printout against a byte-by-byte reference over
// generated program directories: code pages, matches across the reads'
// boundaries, printouts without an index or with one that does not fit,
// filters answered from the indexes, printouts that grow, are cut or are
// gone while searched, and the rows sorted and capped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/OrvelJobIndexFormat.h"
#include "manager/JobIndex.h"
#include "manager/JobTable.h"
#include "manager/PrintoutsSearch.h"
#include "manager/TextLayout.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

// Needles are placed relative to the search's own read size, so they still fall on the boundaries
// if that size changes.
constexpr std::size_t kRead = TPrintoutsSearch::kReadSize;

// The bytes of text in a code page; '?' for what it cannot write.
std::string Encoded(std::u16string_view text, int codePage) {
  // UTF-8 is written apart, since there a character may take more than one byte and the lookup by
  // single bytes below does not apply.
  if (codePage == 65001) return Utf8Of(text);
  const TLineLayout layout(codePage);
  std::string bytes;
  for (const char16_t c : text) {
    char byte = '?';
    // The decoder only goes from byte to character, so each of the 256 bytes is tried; a character
    // that no byte gives, such as Ž in code page 437, stays '?'.
    for (unsigned b = 0; b < 256; ++b)
      if (layout.Decoder().CharOf(static_cast<unsigned char>(b)) == c) byte = static_cast<char>(b);
    bytes += byte;
  }
  return bytes;
}

// Each character of UTF-8 bytes with its offset.
std::vector<std::pair<std::size_t, char16_t>> DecodedUtf8(const std::string& bytes) {
  std::vector<std::pair<std::size_t, char16_t>> chars;
  for (std::size_t i = 0; i < bytes.size();) {  // the generated UTF-8 has one and two byte characters
    // Unsigned, since a plain char may be negative for bytes from 0x80 up and would then pass the
    // comparison below.
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      chars.emplace_back(i, lead);
      ++i;
    } else {
      // Five bits of the lead byte and six of the next: Ž is C5 BD, giving 0x05 << 6 | 0x3D =
      // 0x17D.
      chars.emplace_back(i, static_cast<char16_t>((lead & 0x1F) << 6 | (static_cast<unsigned char>(bytes[i + 1]) & 0x3F)));
      i += 2;
    }
  }
  return chars;
}

// Where the needle starts, left to right and not overlapping, comparing
// character by character.
std::vector<std::uint64_t> ReferenceMatches(const std::string& bytes, int codePage, std::u16string needle,
                                            bool matchCase) {
  const auto fold = [matchCase](char16_t c) { return matchCase ? c : LowerCase(c); };
  std::vector<std::uint64_t> found;
  // In a single-byte code page a byte's place is its character's place, so the bytes are compared
  // where they stand.
  if (codePage != 65001) {
    const TLineLayout layout(codePage);
    const auto shown = [&](std::size_t at) { return fold(layout.Decoder().CharOf(static_cast<unsigned char>(bytes[at]))); };
    // The needle must not be empty: it would match at once and move i by nothing, so the loop
    // would not end. Adding on the left, rather than subtracting on the right, keeps a needle
    // longer than the text from wrapping an unsigned difference.
    for (std::size_t i = 0; i + needle.size() <= bytes.size();) {
      std::size_t k = 0;
      while (k < needle.size() && shown(i + k) == fold(needle[k])) ++k;
      if (k == needle.size()) found.push_back(i);
      // A match is stepped over whole, any other place by one: "aa" in "aaaa" is found at 0 and 2,
      // not at 1.
      i += k == needle.size() ? k : 1;
    }
    return found;
  }
  const auto chars = DecodedUtf8(bytes);
  for (std::size_t i = 0; i + needle.size() <= chars.size();) {
    std::size_t k = 0;
    while (k < needle.size() && fold(chars[i + k].second) == fold(needle[k])) ++k;
    if (k == needle.size()) {
      // Here i counts characters, but a match is given by its byte: after a leading Ž, character 1
      // is at byte 2.
      found.push_back(chars[i].first);
      i += needle.size();
    } else {
      ++i;
    }
  }
  return found;
}

// Jobs lie end to end: End is one past the closing CR LF and is also the next job's Start.
struct TMadeJob {
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
  std::string Started;
  std::string Peer;
};

struct TMadePrintout {
  std::string Name;
  int CodePage = 1250;
  std::string Bytes;
  std::vector<TMadeJob> Jobs;
  // When false, the reference expects no jobs from this printout, only single matches.
  bool IndexUsable = true;
};

// DoesNotFit writes the good lines and one more for bytes past the printout's end, which is enough
// to have the whole index ignored.
enum class TIndex { Written, None, DoesNotFit };

// A printout of jobs of text with the needle in either case here and there,
// each record closed with CR LF, and its index.
TMadePrintout MakePrintout(const TempDir& dir, int port, int codePage, TIndex index,
                           const std::vector<std::size_t>& jobSizes, std::mt19937& random) {
  // The alphabet holds no s, so the needle "absent" cannot arise by chance.
  static const std::u16string alphabet = u"abcdeflnuyz ŽžťŤúÚčČ\t.0123456789";
  // Besides the whole word in four casings there are its two halves: near misses, unless the
  // missing letter happens to land beside them and completes a match.
  static const std::u16string pieces[] = {u"Žluť", u"žLUŤ", u"žluť", u"ŽLUŤ", u"Žlu", u"luť"};
  TMadePrintout made;
  made.Name = "0" + std::to_string(port) + ".mon";
  made.CodePage = codePage;
  std::vector<std::string> letters;
  for (const char16_t c : alphabet) letters.push_back(Encoded(std::u16string(1, c), codePage));
  std::vector<std::string> words;
  for (const std::u16string& piece : pieces) words.push_back(Encoded(piece, codePage));
  for (std::size_t j = 0; j < jobSizes.size(); ++j) {
    TMadeJob job;
    job.Start = made.Bytes.size();
    // A word or a two-byte character can carry the job a little past its size, so End is measured
    // after the CR LF rather than computed from the size.
    while (made.Bytes.size() - job.Start < jobSizes[j]) {
      // Of 100 rolls about 3 give a word, 3 a line break and the rest one letter. Taking
      // remainders of the generator's own numbers gives the same text with every standard library,
      // which the standard distributions would not guarantee.
      const auto roll = random() % 100;
      if (roll < 3)
        made.Bytes += words[random() % words.size()];
      else if (roll < 6)
        made.Bytes += "\r\n";
      else
        made.Bytes += letters[random() % letters.size()];
    }
    made.Bytes += "\r\n";
    job.End = made.Bytes.size();
    // Spreads the times without chance: port 6000, job 1 gives (42000 + 13) % 60 = 13, so
    // 2026-12-16T10:13:03. A single digit gets a zero before it, which keeps the timestamp's
    // width.
    const int minute = (port * 7 + static_cast<int>(j) * 13) % 60;
    job.Started = "2026-12-" + std::to_string(15 + j % 3) + "T10:" + (minute < 10 ? "0" : "") +
                  std::to_string(minute) + ":03.250+01:00";
    // Five peers recur: port 6000, job 1 gives 1 + 6001 % 5 = 2, so 10.0.0.2.
    job.Peer = "10.0.0." + std::to_string(1 + (static_cast<std::size_t>(port) + j) % 5) + ":1025";
    made.Jobs.push_back(job);
  }
  WriteAll(dir.File(made.Name), made.Bytes);
  if (index != TIndex::None) {
    std::string lines = std::string(kJobIndexHeader) + "\r\n";
    for (const TMadeJob& job : made.Jobs)
      lines += FormatJobLine({job.Start, job.End, job.End - job.Start, job.Started, job.Started, job.Peer, "closed",
                              std::string(32, '0'), std::nullopt}) +
               "\r\n";
    // The extra job begins at the printout's end and claims 9 bytes that are not there; after the
    // two real jobs of 06005.mon it is the third, the "job 3" of the note checked below.
    if (index == TIndex::DoesNotFit)
      lines += FormatJobLine({made.Bytes.size(), made.Bytes.size() + 9, 9, made.Jobs.back().Started,
                              made.Jobs.back().Started, "10.0.0.1:1", "closed", std::string(32, '0'), std::nullopt}) +
               "\r\n";
    WriteAll(dir.File(JobIndexFileName(made.Name)), lines);
  }
  made.IndexUsable = index == TIndex::Written;
  return made;
}

// A row as compared: the job (or -1), its matches and the first one's byte.
using TRow = std::tuple<std::uint32_t, std::int64_t, std::uint64_t, std::uint64_t>;

std::vector<TRow> ReferenceRows(const std::vector<TMadePrintout>& printouts, const TPrintoutsQuery& query) {
  std::vector<TRow> rows;
  for (std::uint32_t f = 0; f < printouts.size(); ++f) {
    const TMadePrintout& made = printouts[f];
    // An empty needle is kept away from ReferenceMatches, whose loop could not advance with it.
    const std::vector<std::uint64_t> matches =
        query.Needle.empty() ? std::vector<std::uint64_t>()
                             : ReferenceMatches(made.Bytes, made.CodePage, query.Needle, query.MatchCase);
    if (!made.IndexUsable) {
      // Any holds for a filter without a condition, one that admits any job. Once a condition is
      // set, matches that belong to no job cannot be judged by it and give no rows.
      if (query.Filter.Any())
        for (const std::uint64_t at : matches) rows.emplace_back(f, -1, 1, at);
      continue;
    }
    for (std::size_t j = 0; j < made.Jobs.size(); ++j) {
      const TMadeJob& job = made.Jobs[j];
      if (!query.Filter.Admits(job.Started, job.Peer)) continue;
      std::uint64_t count = 0;
      // A query without a needle has no match to point to, so its row keeps the job's start.
      std::uint64_t first = job.Start;
      // A match belongs to the job it starts in. The count++ is reached only for matches inside
      // the job, so it counts them all while its old value 0 picks out the first.
      for (const std::uint64_t at : matches)
        if (at >= job.Start && at < job.End && count++ == 0) first = at;
      if (query.Needle.empty() || count > 0) rows.emplace_back(f, static_cast<std::int64_t>(j), count, first);
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The order is kept, as a hit names its printout by its place in this list, which is the f of
// ReferenceRows.
std::vector<TPrintoutToSearch> ToSearch(const std::vector<TMadePrintout>& printouts) {
  std::vector<TPrintoutToSearch> files;
  for (const TMadePrintout& made : printouts) files.push_back({made.Name, made.CodePage});
  return files;
}

struct TOutcome {
  std::vector<TSearchHit> Hits;
  std::vector<std::string> Notes;
  TPrintoutsProgress Progress;
};

TOutcome SearchAll(const TempDir& dir, const std::vector<TPrintoutToSearch>& files, const TPrintoutsQuery& query) {
  TOutcome outcome;
  TPrintoutsSearch search(dir.Path().string() + "/", files, query);
  // Polls without a pause; once Done is seen, one more take collects what arrived since the last.
  for (bool done = false; !done;) {
    done = search.Progress().Done;  // read before taking, so that nothing found comes after
    for (TSearchHit& hit : search.TakeHits()) outcome.Hits.push_back(std::move(hit));
  }
  outcome.Notes = search.TakeNotes();
  outcome.Progress = search.Progress();
  return outcome;
}

// Sorted like the reference, because the order in which hits of different printouts arrive is not
// part of what is compared.
std::vector<TRow> RowsOf(const std::vector<TSearchHit>& hits) {
  std::vector<TRow> rows;
  for (const TSearchHit& hit : hits) rows.emplace_back(hit.File, hit.Job, hit.Matches, hit.Offset);
  std::sort(rows.begin(), rows.end());
  return rows;
}

class PrintoutsSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed is fixed, so each run makes the same files. One generator serves all printouts in
    // turn, so changing the sizes of one changes the bytes of those after it.
    std::mt19937 random(33);
    printouts_.push_back(MakePrintout(dir_, 6000, 1250, TIndex::Written, {300, 5000, 70, 20000, 1200}, random));
    printouts_.push_back(MakePrintout(dir_, 6001, 852, TIndex::Written, {9000, 30, 4000}, random));
    printouts_.push_back(MakePrintout(dir_, 6002, 65001, TIndex::Written, {6000, 6000, 100}, random));
    printouts_.push_back(MakePrintout(dir_, 6003, 28592, TIndex::None, {8000}, random));
    printouts_.push_back(MakePrintout(dir_, 6004, 437, TIndex::Written, {5000}, random));
    printouts_.push_back(MakePrintout(dir_, 6005, 1250, TIndex::DoesNotFit, {3000, 3000}, random));
  }

  TempDir dir_;
  std::vector<TMadePrintout> printouts_;
};

TEST_F(PrintoutsSearchTest, FindsWhatAByteByByteReferenceFindsInEveryCodePageAsJobsOrMatches) {
  for (const auto& [needle, matchCase] : {std::pair{std::u16string(u"žluť"), false}, {u"Žluť", true},
                                          {u"ťú", false}, {u"a", true}, {u"absent", false}}) {
    TPrintoutsQuery query{needle, matchCase, {}};
    const TOutcome outcome = SearchAll(dir_, ToSearch(printouts_), query);
    const std::vector<TRow> expected = ReferenceRows(printouts_, query);
    // Keeps the comparison from passing on two empty or nearly empty lists.
    if (needle != u"absent") {
      EXPECT_GT(expected.size(), 3u);
    }
    EXPECT_EQ(RowsOf(outcome.Hits), expected) << Utf8Of(needle) << " " << matchCase;
    std::uint64_t matches = 0;
    // Progress counts matches, not rows: a job with three matches is one row but adds three.
    for (const TRow& row : expected) matches += std::get<2>(row);
    EXPECT_EQ(outcome.Progress.Matches, matches);
    EXPECT_EQ(outcome.Progress.FilesDone, printouts_.size());
    EXPECT_EQ(outcome.Progress.BytesDone, outcome.Progress.Bytes);
    // The index is read, and found not to fit, only once a match needs it.
    if (needle == u"absent") {
      EXPECT_TRUE(outcome.Notes.empty());
      continue;
    }
    // The one note is about the index that does not fit; 06003.mon, which has none at all, gets no
    // note while no filter is set.
    ASSERT_EQ(outcome.Notes.size(), 1u);
    EXPECT_EQ(outcome.Notes[0], "06005.mon: job index ignored: job 3 does not fit the printout");
  }
}

TEST_F(PrintoutsSearchTest, RowsCarryTheJobAndTheLineAroundTheFirstMatch) {
  TempDir dir;
  // C8 is Č in code page 1250; the literal is split because the e after it would be read as
  // another hex digit.
  const std::string text = "first line\r\ninvoice 2026/1187 \xC8" "eska\r\nanother invoice 2026/1187\r\n";
  WriteAll(dir.File("06000.mon"), text);
  WriteAll(dir.File("06000.jobs"),
           std::string(kJobIndexHeader) + "\r\n" +
               FormatJobLine({0, text.size(), 50, "2026-12-15T10:42:03.250+01:00", "2026-12-15T10:42:04.000+01:00",
                              "10.0.0.31:1025", "timeout", std::string(32, '0'), std::nullopt}) +
               "\r\n");
  const TOutcome outcome = SearchAll(dir, {{"06000.mon", 1250}}, {u"INVOICE 2026/1187", false, {}});
  ASSERT_EQ(outcome.Hits.size(), 1u);
  const TSearchHit& hit = outcome.Hits[0];
  EXPECT_EQ(hit.Time(), "2026-12-15 10:42:03");
  EXPECT_EQ(hit.Peer, "10.0.0.31:1025");
  // The index says 50 though the text has 64 bytes, which shows that the figure comes from the
  // index and is not computed.
  EXPECT_EQ(hit.Received, 50u);
  EXPECT_EQ(hit.Ending, "timeout");
  EXPECT_EQ(hit.Matches, 2u);
  // "first line" and its CR LF take 12 bytes; both matches share the job's one row, which gives
  // the first of them.
  EXPECT_EQ(hit.Offset, 12u);
  EXPECT_EQ(hit.Line, "invoice 2026/1187 \xC4\x8C" "eska");
}

// A printout of a single job of two reads and more with the needle across each read's end.
TEST(PrintoutsSearch, FindsMatchesAcrossTheReadsBoundaries) {
  TempDir dir;
  std::string bytes(2 * kRead + 1000, 'x');
  // Each place first gets only "ab", a near miss for "abc"; the third is then overwritten by the
  // line after the loop.
  const std::uint64_t places[] = {kRead - 5, kRead - 3, 2 * kRead - 1, 2 * kRead + 990};
  for (const std::uint64_t at : places) bytes.replace(at, 2, "ab");
  // The first "abc" starts on the second read's last byte and ends in the third, the other follows
  // 3 bytes later, so the matches are at 2 * kRead - 1 and 2 * kRead + 2.
  bytes.replace(2 * kRead - 1, 6, "abcabc");
  WriteAll(dir.File("06000.mon"), bytes);
  const std::vector<std::uint64_t> expected = ReferenceMatches(bytes, 1250, u"abc", true);
  ASSERT_EQ(expected.size(), 2u);
  const TOutcome outcome = SearchAll(dir, {{"06000.mon", 1250}}, {u"abc", true, {}});
  // Without an index each match is a hit of its own, and within one printout they must come in
  // file order, so nothing is sorted here.
  std::vector<std::uint64_t> found;
  for (const TSearchHit& hit : outcome.Hits) found.push_back(hit.Offset);
  EXPECT_EQ(found, expected);
  // "xab" crosses into the third read from byte 2 * kRead - 2, while "bx" at kRead - 2 ends
  // exactly with the first read.
  for (const std::u16string needle : {u"xab", u"bx"}) {
    const TOutcome more = SearchAll(dir, {{"06000.mon", 1250}}, {needle, true, {}});
    std::vector<std::uint64_t> offsets;
    for (const TSearchHit& hit : more.Hits) offsets.push_back(hit.Offset);
    EXPECT_EQ(offsets, ReferenceMatches(bytes, 1250, needle, true)) << Utf8Of(needle);
  }
}

TEST_F(PrintoutsSearchTest, FiltersAreAnsweredFromTheIndexesWithOrWithoutANeedle) {
  const struct {
    const char* from;
    const char* to;
    const char* peer;
  } filters[] = {{"2026-12-16", "2026-12-16", ""},
                 {"", "", "10.0.0.2"},
                 {"2026-12-15 10:30", "2026-12-16 10:20", "10.0.0.0/30"},
                 {"", "2026-12-15", "10.0.0.3-10.0.0.5"},
                 {"2027", "", ""}};
  for (const auto& f : filters) {
    for (const std::u16string needle : {u"", u"žluť"}) {
      // The parsed filter is dereferenced unchecked, so each peer text in the table must be valid;
      // an empty one is, and admits every peer.
      TPrintoutsQuery query{needle, false, {f.from, f.to, *ParsePeerFilter(f.peer)}};
      // 06003.mon gives one note here and 06005.mon two, since ignoring its index leaves it none
      // to filter by.
      const TOutcome outcome = SearchAll(dir_, ToSearch(printouts_), query);
      // The reference asks the same Admits, so this compares where the search applies the filter;
      // how peer texts are read is checked in PeerFilters.
      EXPECT_EQ(RowsOf(outcome.Hits), ReferenceRows(printouts_, query)) << f.from << " " << f.to << " " << f.peer;
      // No index to filter by (twice), an index that does not fit.
      EXPECT_EQ(outcome.Notes.size(), 3u);
    }
  }
}

TEST(PrintoutsSearch, PeerFilters) {
  const struct {
    const char* text;
    bool valid;
    const char* peer;
    bool admitted;
  } cases[] = {
      {"", true, "1.2.3.4:5", true},
      {"10.0.0.7", true, "10.0.0.7:1025", true},
      {"10.0.0.7", true, "10.0.0.70:1025", false},
      {"10.0.0.0/24", true, "10.0.0.255:9", true},
      {"10.0.0.0/24", true, "10.0.1.0:9", false},
      {"10.0.0.9/0", true, "200.1.1.1:9", true},
      {" 10.0.0.3 - 10.0.0.5 ", true, "10.0.0.5:1", true},
      {"10.0.0.3-10.0.0.5", true, "10.0.0.6:1", false},
      {"::1", true, "[::1]:1025", true},
      {"printhost", true, "printhost", true},
      {"10.0.0.5-10.0.0.3", false, "", false},
      {"10.0.0/24", false, "", false},
      {"10.0.0.0/33", false, "", false},
      {"10.0.0.256", false, "", false},
  };
  for (const auto& c : cases) {
    const std::optional<TPeerFilter> filter = ParsePeerFilter(c.text);
    ASSERT_EQ(filter.has_value(), c.valid) << c.text;
    if (filter) {
      EXPECT_EQ(filter->Admits(c.peer), c.admitted) << c.text << " " << c.peer;
    }
  }
}

// What a sink sees of one printout, and a change made to files while it is
// being read.
class TRecordingSink final : public IPrintoutSink {
 public:
  // Runs from within Searched when the first read is reported, before its bytes are counted; once
  // Bytes is above 0 it is not called again.
  std::function<void()> OnFirstRead;
  std::vector<TSearchHit> Found;
  std::vector<std::string> Notes;
  std::uint64_t Bytes = 0;
  // When set, Searched returns false, which tells the search to end.
  bool Stop = false;

  void Hits(std::vector<TSearchHit>&& hits) override {
    for (TSearchHit& hit : hits) Found.push_back(std::move(hit));
  }
  void Note(std::string note) override { Notes.push_back(std::move(note)); }
  bool Searched(std::uint64_t bytes, std::uint64_t) override {
    if (Bytes == 0 && OnFirstRead) OnFirstRead();
    Bytes += bytes;
    return !Stop;
  }
};

TEST(PrintoutsSearch, APrintoutThatGrowsOrIsGoneWhileSearchedIsSearchedAsItWasOpened) {
  TempDir dir;
  std::string bytes(kRead + 100, 'x');
  bytes.replace(10, 6, "needle");
  // This needle lies in the second read, beyond what has been reported when the file is changed.
  bytes.replace(kRead + 50, 6, "needle");
  const std::string path = dir.File("06000.mon");
  const TLineLayout layout(1250);
  const TTextSearch search(u"needle", layout, true);
  // Each run writes the file anew, so no change carries over to the next. SearchPrintout is called
  // directly with the sink, so the change happens inside its report of the first read.
  const auto run = [&](std::function<void()> change) {
    WriteAll(path, bytes);
    TRecordingSink sink;
    sink.OnFirstRead = std::move(change);
    SearchPrintout(dir.Path().string() + "/", {"06000.mon", 1250}, 0, {u"needle", true, {}}, layout, &search, sink);
    return sink;
  };
  // The appended needle must not be found, and the bytes counted must equal the size the file had
  // when it was opened.
  const TRecordingSink grown = run([&] { std::ofstream(path, std::ios::app) << std::string(kRead, 'n') + "needle"; });
  EXPECT_EQ(grown.Found.size(), 2u);
  EXPECT_EQ(grown.Bytes, bytes.size());
  // The second needle is still expected with the name gone, so the search must not depend on
  // opening the file again by name between reads.
  const TRecordingSink gone = run([&] { std::filesystem::remove(path); });
  EXPECT_EQ(gone.Found.size(), 2u);
  // A file cut to nothing may or may not still yield its second needle, depending on what was read
  // before the cut; only the upper bound is certain.
  const TRecordingSink emptied = run([&] { std::ofstream(path, std::ios::trunc).flush(); });
  EXPECT_LE(emptied.Found.size(), 2u);

  std::filesystem::remove(path);
  TRecordingSink missing;
  SearchPrintout(dir.Path().string() + "/", {"06000.mon", 1250}, 0, {u"needle", true, {}}, layout, &search, missing);
  EXPECT_TRUE(missing.Found.empty());
  ASSERT_EQ(missing.Notes.size(), 1u);
  // Only the start is compared, since the reason that follows may differ from system to system.
  EXPECT_EQ(missing.Notes[0].rfind("06000.mon: skipped: ", 0), 0u) << missing.Notes[0];
}

TEST(PrintoutsSearch, StopsAfterTheReadItIsToldOn) {
  TempDir dir;
  std::string bytes(3 * kRead, 'x');
  // The needle starts the third read, well past the read after which the sink says stop.
  bytes.replace(2 * kRead, 6, "needle");
  WriteAll(dir.File("06000.mon"), bytes);
  const TLineLayout layout(1250);
  const TTextSearch search(u"needle", layout, true);
  TRecordingSink sink;
  sink.Stop = true;
  SearchPrintout(dir.Path().string() + "/", {"06000.mon", 1250}, 0, {u"needle", true, {}}, layout, &search, sink);
  EXPECT_EQ(sink.Bytes, kRead);
  EXPECT_TRUE(sink.Found.empty());

  // Destroyed while it runs, the search ends its workers.
  std::vector<TPrintoutToSearch> files(6, {"06000.mon", 1250});
  // Declared last, so it is destroyed first: its workers end before the directory they read is
  // removed.
  TPrintoutsSearch running(dir.Path().string() + "/", files, {u"needle", false, {}});
}

TEST(PrintoutsSearch, ResultsAreSortedByTimeAndCapped) {
  const auto hit = [](std::uint32_t file, const char* started, std::uint64_t offset) {
    TSearchHit made;
    made.File = file;
    made.Started = started;
    made.Offset = offset;
    return made;
  };
  TSearchResults results(4);
  // A hit without a time comes in before the limit of 4 is reached, so it must later give way to
  // one that has a time.
  results.Add({hit(1, "2026-12-15T10:00:00.000+01:00", 5), hit(0, "", 9)});
  results.Add({hit(0, "2026-12-14T10:00:00.000+01:00", 1), hit(2, "2026-12-15T10:00:00.000+01:00", 0),
               hit(0, "2026-12-15T09:00:00.000+01:00", 3), hit(1, "", 2)});
  std::vector<std::pair<std::uint32_t, std::uint64_t>> order;
  for (std::size_t i = 0; i < results.Count(); ++i) order.emplace_back(results.Row(i).File, results.Row(i).Offset);
  // Equal times go by printout number, so {1, 5} precedes {2, 0} despite its larger offset. The
  // two hits without a time sort last, so they are the ones beyond the limit that Rest counts.
  EXPECT_EQ(order, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{0, 1}, {0, 3}, {1, 5}, {2, 0}}));
  EXPECT_EQ(results.Rest(), 2u);
}

// The index is read as the job list reads it: the same jobs, numbered alike
// past record lines, malformed, oversized and overlong lines, lines without
// CR and an unended last one, over more than one read of the index; with and
// without a needle, with and without a filter.
TEST(PrintoutsSearch, JobsAreTheJobListsOwnOverAnAwkwardIndex) {
  TempDir dir;
  std::string printout;
  std::string index = std::string(kJobIndexHeader) + "\r\n";
  const auto addJob = [&](std::size_t n, const std::string& peer, const char* end) {
    const std::uint64_t start = printout.size();
    printout += "job " + std::to_string(n) + " needle\r\n";
    const std::string started = "2026-12-" + std::to_string(10 + n % 10) + "T10:42:03.250+01:00";
    index += FormatJobLine({start, printout.size(), 9 + n, started, started, peer, n % 3 ? "closed" : "timeout",
                            std::string(32, 'a'), std::nullopt}) +
             end;
  };
  // Each odd line comes 9 times, once per 1000 jobs. Cases 1 to 4 only put a line in front and
  // then break, so an ordinary job still follows.
  for (std::size_t n = 0; n < 9000; ++n) {
    switch (n % 1000) {
      case 1: index += "+record line\r\n"; break;
      case 2: index += "not\ta job\r\n"; break;
      case 3: index += "\r\n"; break;
      case 4: index += std::string(600, '7') + "\r\n"; break;
      // Here continue goes on to the next n: the job's text stays in the printout, but with its
      // peer one character over the limit its index line makes no job.
      case 5: addJob(n, std::string(TJobTableReader::kLongestPeer + 1, 'h') + ":1", "\r\n"); continue;
    }
    addJob(n, "10.0.0." + std::to_string(n % 250) + ":1025", n % 7 == 0 ? "\n" : "\r\n");
  }
  addJob(9000, "10.0.0.9:1025", "");
  ASSERT_GT(index.size(), 1u << 20);
  WriteAll(dir.File("06000.mon"), printout);
  WriteAll(dir.File("06000.jobs"), index);
  // ReadJobTable gets the whole index at once and serves as the reference for the search, which
  // reads it in pieces.
  const TJobTable table = ReadJobTable(index, printout.size());
  // Odd lines are skipped one by one; were the index ignored as a whole, there would be no jobs to
  // compare.
  ASSERT_TRUE(table.Ignored().empty());

  TJobFilter later;
  later.From = "2026-12-15";
  for (const TPrintoutsQuery& query : {TPrintoutsQuery{u"needle", true, {}}, TPrintoutsQuery{u"", false, {}},
                                       TPrintoutsQuery{u"NEEDLE", false, later}, TPrintoutsQuery{u"", false, later}}) {
    const TOutcome outcome = SearchAll(dir, {{"06000.mon", 1250}}, query);
    std::size_t expected = 0;
    for (std::size_t n = 0; n < table.Count(); ++n) expected += query.Filter.Admits(table.Job(n).Started, table.Job(n).Peer);
    // The jobs whose lines are skipped hold matches of no job.
    const std::size_t ofNoJob = !query.Needle.empty() && query.Filter.Any() ? 9 : 0;
    // The 9 jobs with an overlong peer show up only for a needle without a filter: their text
    // still matches, but with no job there is no time to test against From.
    ASSERT_EQ(outcome.Hits.size(), expected + ofNoJob) << Utf8Of(query.Needle);
    for (const TSearchHit& hit : outcome.Hits) {
      if (hit.Job < 0) {
        // In a line such as "job 1005 needle", stoul starts at character 4, takes 1005 and stops
        // at the space.
        EXPECT_EQ(std::stoul(hit.Line.substr(4)) % 1000, 5u) << hit.Line;
        continue;
      }
      const TJob job = table.Job(static_cast<std::size_t>(hit.Job));
      EXPECT_EQ(hit.Started, job.Started);
      EXPECT_EQ(hit.Peer, job.Peer);
      EXPECT_EQ(hit.Received, job.Received);
      EXPECT_EQ(hit.Ending, job.Ending);
      // The needle follows the second space: in "job 12 needle" the search from character 4 finds
      // it at 6, so the match is at 7 from the job's start.
      EXPECT_EQ(hit.Offset, query.Needle.empty() ? job.Start : job.Start + printout.find(' ', job.Start + 4) + 1 - job.Start);
      EXPECT_EQ(hit.Matches, query.Needle.empty() ? 0u : 1u);
    }
  }
}

// The forward scan against a plain comparison at every place, for needles
// whose two rarest bytes are sought many places at a time: texts of every
// length around the scan's widths, at every alignment, with the needle, and
// with the rarest bytes alone (no room for the rest, or a near miss), in
// each of the last places.
TEST(TextSearch, ForwardScanFindsWhatAPlainComparisonFindsAtEveryLengthAndAlignment) {
  const TLineLayout layout(1250);
  // 74 bytes long, so that in short texts its rare letters can appear where the whole needle has
  // no room.
  const std::string longNeedle = "qz" + std::string(70, '-') + "jx";
  struct TCase {
    std::string needle;
    bool matchCase;
  } const cases[] = {{"qz", true}, {"Qz", false}, {"aqzb", true}, {"xjqz", false}, {longNeedle, true}};
  // Gives the place counted from the start of the text, not from where it began looking, as the
  // scan's Offset does.
  const auto plain = [](std::string_view text, const TCase& c, std::size_t from) -> std::optional<std::size_t> {
    for (std::size_t at = from; at + c.needle.size() <= text.size(); ++at) {
      bool equal = true;
      for (std::size_t i = 0; i < c.needle.size() && equal; ++i)
        equal = c.matchCase ? text[at + i] == c.needle[i]
                            : std::tolower(static_cast<unsigned char>(text[at + i])) ==
                                  std::tolower(static_cast<unsigned char>(c.needle[i]));
      if (equal) return at;
    }
    return std::nullopt;
  };
  // It is not refilled between rounds, so pieces of earlier texts can lie around the view, and a
  // scan reading past its end could report a match that is not in it. At most 31 + 200 bytes are
  // used.
  std::string buffer(512, 'a');
  for (const TCase& c : cases) {
    std::u16string needle(c.needle.begin(), c.needle.end());
    const TTextSearch search(needle, layout, c.matchCase);
    // The two letters from the q on, which each needle here contains once.
    const std::string rare = c.needle.substr(c.needle.find_first_of("qQ"), 2);
    for (std::size_t length = 0; length <= 200; ++length) {
      // The step runs from 1 to 7 with the length, so lengths divisible by 7 take all 32
      // alignments and the others a selection.
      for (std::size_t align = 0; align < 32; align += length % 7 + 1) {
        // The needle near the end, else its rarest bytes alone in the last places.
        for (std::size_t place = length > 80 ? length - 80 : 0; place < length; ++place) {
          std::string text(length, 'a');
          // In texts longer than 80, the 74-byte needle fits at 7 of the 80 places tried; at the
          // rest only the rare pair is put, cut to a single letter at the very last place.
          if (place + c.needle.size() <= length)
            text.replace(place, c.needle.size(), c.needle);
          else
            text.replace(place, std::min(rare.size(), length - place), rare.substr(0, length - place));
          // This may also overwrite a letter of the needle just placed; both searches see the same
          // text, so they must still agree.
          if (length % 3 == 0 && length > 0) text[length / 2] = 'Q';  // a near miss earlier on
          buffer.replace(align, length, text);
          const std::string_view view(buffer.data() + align, length);
          // For lengths below 5 this is the very end of the text, where nothing may be found.
          const std::size_t from = length % 5;
          const auto found = search.FindForward(view, from);
          ASSERT_EQ(found ? std::optional<std::size_t>(found->Offset) : std::nullopt, plain(view, c, from))
              << c.needle << " length " << length << " align " << align << " place " << place;
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvel::test
