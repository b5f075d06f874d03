// The preview's worker: pages of a long job found as asked for, a page let
// go rendered again, and the job's failure to be read reported.

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/BytePipe.h"
#include "manager/PreviewPages.h"

namespace orvel::test {
namespace {

std::string TextPages(int count) {
  std::string text;
  for (int page = 1; page <= count; ++page) text += "page " + std::to_string(page) + "\r\n\f";
  return text;
}

TEST(PreviewPages, FindsTheFirstPageOfALongJobWithoutTheRestAndRendersALostPageAgain) {
  const std::string job = TextPages(2000);
  // Writes the job in small pieces, as a job is taken from a printout.
  const TBytePipe::TWriter writer = [&job](const TByteSink& sink) -> std::optional<std::string> {
    for (std::size_t at = 0; at < job.size(); at += 4096) sink(std::string_view(job).substr(at, 4096));
    return std::nullopt;
  };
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
  pages.Want(3);
  pages.WaitForWanted();
  EXPECT_EQ(textOf(pages.Page(3)), U"page 4");
  pages.WaitUntilIdle();
  const TPreviewProgress progress = pages.Progress();
  EXPECT_TRUE(progress.Complete);
  EXPECT_EQ(progress.Found, 2000);
  EXPECT_TRUE(progress.Failure.empty());
  EXPECT_EQ(textOf(pages.Page(3)), U"page 4");
}

TEST(PreviewPages, SaysWhyTheJobCouldNotBeRead) {
  TPreviewPages pages([](const TByteSink& sink) -> std::optional<std::string> {
    sink("page 1\f");
    throw std::runtime_error("The job's bytes are no longer in 06000.mon");
  }, {});
  pages.WaitUntilIdle();
  EXPECT_EQ(pages.Progress().Found, 1);
  EXPECT_EQ(pages.Progress().Notes, (std::vector<std::string>{"The job's bytes are no longer in 06000.mon"}));
}

}  // namespace
}  // namespace orvel::test
