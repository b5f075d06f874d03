// The preview's worker: pages of a long job found as asked for, a page let
// go rendered again, and the job's failure to be read reported; the worker
// of printing and saving: a range of pages in order, a few rendered ahead,
// stopping, and a failure of the pages' sink.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/BytePipe.h"
#include "manager/PageOutput.h"
#include "manager/PreviewPages.h"

namespace orvel::test {
namespace {

// Gives numbered pages to workers that run beside the test and tells by the text of a page which
// one came back. A preview is asked for a page with Want, waited for and then read with Page,
// which counts from 0. A page output renders a range counted from 1 and either queues pages until
// they are taken or hands them to a sink. As the workers run on their own, the tests wait for a
// reported state before they check it.
std::string TextPages(int count) {
  std::string text;
  for (int page = 1; page <= count; ++page) text += "page " + std::to_string(page) + "\r\n\f";
  return text;
}

TEST(PreviewPages, FindsTheFirstPageOfALongJobWithoutTheRestAndRendersALostPageAgain) {
  const std::string job = TextPages(2000);
  // Writes the job in small pieces, as a job is taken from a printout.
  const TBytePipe::TWriter writer = [&job](const TByteSink& sink) -> std::optional<std::string> {
    // The 2000 pages make 22893 bytes, so the job arrives as five full pieces and one of 2413
    // bytes, with pages cut across the borders; substr shortens the last piece.
    for (std::size_t at = 0; at < job.size(); at += 4096) sink(std::string_view(job).substr(at, 4096));
    return std::nullopt;
  };
  // A page that is not there gives an empty text, so the comparison fails instead of a null
  // pointer being followed.
  const auto textOf = [](const std::shared_ptr<const render::Page>& page) {
    return page ? std::get<render::TextRun>(page->items.at(0)).text : U"";
  };
  // Keeps no more than one page.
  TPreviewPages pages(writer, {}, 1);
  pages.Want(0);
  pages.WaitForWanted();
  EXPECT_EQ(textOf(pages.Page(0)), U"page 1");
  pages.Want(1500);
  pages.WaitForWanted();
  EXPECT_EQ(textOf(pages.Page(1500)), U"page 1501");
  // Page 3 was passed on the way to page 1500, but with room for one page it is no longer kept and
  // has to be rendered anew.
  pages.Want(3);
  pages.WaitForWanted();
  EXPECT_EQ(textOf(pages.Page(3)), U"page 4");
  pages.WaitUntilIdle();
  const TPreviewProgress progress = pages.Progress();
  EXPECT_TRUE(progress.Complete);
  // The form feed that ends the job does not count as the start of an empty page 2001.
  EXPECT_EQ(progress.Found, 2000);
  EXPECT_TRUE(progress.Failure.empty());
  // Finding the rest of the job must not push out the page that was asked for last.
  EXPECT_EQ(textOf(pages.Page(3)), U"page 4");
}

// The exception is thrown on the worker's side and must not escape there: its message ends up
// among the notes, and the page completed before it still counts.
TEST(PreviewPages, SaysWhyTheJobCouldNotBeRead) {
  TPreviewPages pages([](const TByteSink& sink) -> std::optional<std::string> {
    sink("page 1\f");
    throw std::runtime_error("The job's bytes are no longer in 06000.mon");
  }, {});
  pages.WaitUntilIdle();
  EXPECT_EQ(pages.Progress().Found, 1);
  EXPECT_EQ(pages.Progress().Notes, (std::vector<std::string>{"The job's bytes are no longer in 06000.mon"}));
}

// The job is moved into the returned function, which therefore owns its bytes and can be run after
// the caller's string is gone.
TBytePipe::TWriter WriterOf(std::string job) {
  return [job = std::move(job)](const TByteSink& sink) -> std::optional<std::string> {
    sink(job);
    return std::nullopt;
  };
}

std::u32string TextOf(const render::Page& page) { return std::get<render::TextRun>(page.items.at(0)).text; }

// Polls each millisecond and gives up after 20 seconds, so a stuck worker fails a test instead of
// hanging it. The progress is returned either way, and the caller has to check that the state was
// reached. The plain function pointer admits only lambdas without captures.
TOutputProgress WaitUntil(const TPageOutput& output, bool (*done)(const TOutputProgress&)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done(output.Progress()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return output.Progress();
}

TEST(PageOutput, GivesTheRangesPagesInOrderAFewAheadOfTheOneTaken) {
  TPageOutput output(WriterOf(TextPages(10)), {}, {3, 6});
  auto progress = WaitUntil(output, [](const TOutputProgress& p) { return p.Waiting == 2; });
  EXPECT_EQ(progress.Waiting, 2);
  // Nothing is taken: the worker waits for room.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The range has four pages, yet after the pause no more than the two waiting ones have been
  // rendered.
  EXPECT_EQ(output.Progress().Rendered, 2);
  EXPECT_FALSE(output.Progress().Finished);
  std::vector<std::u32string> texts;
  // Finished can be reported while rendered pages are still waiting, so the loop goes on until
  // both conditions are met; stopping at Finished alone could lose the last pages.
  while (!(progress = output.Progress()).Finished || progress.Waiting > 0) {
    if (auto page = output.Take()) texts.push_back(TextOf(*page));
  }
  EXPECT_EQ(texts, (std::vector<std::u32string>{U"page 3", U"page 4", U"page 5", U"page 6"}));
  EXPECT_EQ(progress.Rendered, 4);
  EXPECT_TRUE(progress.Failure.empty());
}

TEST(PageOutput, StopsAWorkerWaitingForRoom) {
  TPageOutput output(WriterOf(TextPages(100)), {}, {});
  WaitUntil(output, [](const TOutputProgress& p) { return p.Waiting == 2; });
  // The worker is held up by the full queue at this point, so Stop has to wake it. Being stopped
  // counts as finished, not as a failure.
  output.Stop();
  const auto progress = WaitUntil(output, [](const TOutputProgress& p) { return p.Finished; });
  EXPECT_TRUE(progress.Finished);
  EXPECT_TRUE(progress.Failure.empty());
}

// Writes to variables of the test by reference, because the output takes ownership of the sink and
// the results are read after both are gone.
class TRecordingSink final : public IPageSink {
 public:
  TRecordingSink(std::vector<std::u32string>& texts, bool& finished, int failAt)
      : texts_(texts), finished_(finished), failAt_(failAt) {}
  void Add(const render::Page& page) override {
    // Counts pages from 1: with failAt 2 the first page is kept and the second throws. With 0 it
    // never throws, as the count is at least 1.
    if (static_cast<int>(texts_.size()) + 1 == failAt_) throw std::runtime_error("Cannot write file \"out.pdf\"");
    texts_.push_back(TextOf(page));
  }
  void Finish() override { finished_ = true; }

 private:
  std::vector<std::u32string>& texts_;
  bool& finished_;
  const int failAt_;
};

TEST(PageOutput, HandsEveryPageToTheSinkAndSaysWhyItFailed) {
  for (const int failAt : {0, 2}) {
    SCOPED_TRACE(failAt);
    std::vector<std::u32string> texts;
    bool finished = false;
    TOutputProgress progress;
    {
      TPageOutput output(WriterOf(TextPages(3)), {}, {}, std::make_unique<TRecordingSink>(texts, finished, failAt));
      progress = WaitUntil(output, [](const TOutputProgress& p) { return p.Finished; });
    }
    // Finish is called only after all pages were added, so a sink that failed is not told to
    // complete its work.
    EXPECT_EQ(finished, failAt == 0);
    EXPECT_EQ(texts.size(), failAt == 0 ? 3u : 1u);
    // The page on which the sink failed is not counted as rendered.
    EXPECT_EQ(progress.Rendered, static_cast<int>(texts.size()));
    EXPECT_EQ(progress.Failure, failAt == 0 ? "" : "Cannot write file \"out.pdf\"");
  }
}

}  // namespace
}  // namespace orvel::test
