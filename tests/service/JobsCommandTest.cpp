// OrvelServerJobs against a printout and job index that the sessions wrote:
// the list, a job written as sent, as recorded or with every CR LF taken
// as an LF, and the refusal of a job that cannot be proved; a job rendered
// as pages, from its bytes as sent, and the pipe that hands them over.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "common/BytePipe.h"
#include "jobs/JobsCommand.h"
#include "tests/service/JobLines.h"
#include "tests/service/SessionFixture.h"

namespace orvel::test {
namespace {

class JobsCommandTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    Send({"one\n", "tw", "o"});
    Send({std::string("\x1b*b3W\n\r\x00", 8), "\n"});
  }
  void Send(const std::vector<std::string>& chunks) {
    FakeConnection connection("10.0.0.7", ++peerPort_, 6000);
    module->TCPServerConnect(connection);
    for (const std::string& chunk : chunks) Execute(connection, chunk);
    module->TCPServerDisconnect(connection);
  }
  struct TRun {
    int Code;
    std::string Out;
    std::string Errors;
  };
  TRun Run(std::vector<std::string> arguments) const {
    TRun run{0, {}, {}};
    run.Code = RunJobsCommand(arguments, [&run](std::string_view bytes) { run.Out.append(bytes); }, run.Errors);
    return run;
  }
  std::string Mon() const { return PortFile(6000, ".mon"); }

 private:
  std::uint16_t peerPort_ = 1024;
};

TEST_F(JobsCommandTest, ListsTheJobsWithWhetherEachComesBackExactly) {
  // A job of an older index, beside those of this one: no record. The
  // service keeps the index open for writing between connections (on
  // Windows no other writer may open it), so it is stopped first.
  module.reset();
  const std::string index = ReadIfExists(PortFile(6000, ".jobs"));
  const std::string last = index.substr(index.rfind('\n', index.size() - 3) + 1);
  WriteAll(PortFile(6000, ".jobs"), index + last.substr(0, last.rfind('\t')) + "\r\n");
  const TRun run = Run({Mon()});
  EXPECT_EQ(run.Code, kJobsDone) << run.Errors;
  const auto lines = SplitText(run.Out, "\n");
  ASSERT_EQ(lines.size(), 5u) << run.Out;
  EXPECT_EQ(lines[0], "#job\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\tas-sent");
  EXPECT_TRUE(lines[1].starts_with("1\t0\t")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("\t10.0.0.7:1025\tclosed\t" + SplitText(lines[1], "\t")[8] + "\texact")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("\texact")) << lines[2];
  EXPECT_TRUE(lines[3].ends_with("\tno: the job index keeps no record of its added line ends")) << lines[3];
}

TEST_F(JobsCommandTest, WritesAJobInEachForm) {
  const struct {
    std::vector<std::string> arguments;
    std::string bytes;
  } cases[] = {
      {{Mon(), "1"}, "one\ntwo"},
      {{Mon(), "last", "-"}, std::string("\x1b*b3W\n\r\x00\n", 9)},
      {{Mon(), "LAST", "-RECORDED"}, std::string("\x1b*b3W\r\n\r\x00\r\n\r\n\r\n", 15)},
      {{Mon(), "1", "-crlf"}, "one\ntw\no\n"},
  };
  for (const auto& c : cases) {
    const TRun run = Run(c.arguments);
    EXPECT_EQ(run.Code, kJobsDone) << run.Errors;
    EXPECT_EQ(run.Out, c.bytes) << c.arguments[1];
  }
  const std::string file = dir.File("job.prn");
  EXPECT_EQ(Run({Mon(), "2", file}).Code, kJobsDone);
  EXPECT_EQ(ReadIfExists(file), std::string("\x1b*b3W\n\r\x00\n", 9));
}

TEST_F(JobsCommandTest, AJobThatCannotBeProvedIsRefusedUnlessForced) {
  // The printout edited by hand: one byte of the first job changed.
  std::string printout = Printout(6000);
  printout[1] = 'N';
  WriteAll(Mon(), printout);
  const std::string file = dir.File("job.prn");
  TRun run = Run({Mon(), "1", file});
  EXPECT_EQ(run.Code, kJobsRefused);
  EXPECT_EQ(run.Errors, "OrvelServerJobs: job 1 cannot be proved as sent: the hash of its bytes as sent is not "
                        "the job index's\n");
  EXPECT_EQ(ReadIfExists(file), "") << "nothing written";
  EXPECT_EQ(Run({Mon(), "1", file, "-PDF"}).Code, kJobsRefused);
  EXPECT_EQ(ReadIfExists(file), "") << "nothing rendered";
  run = Run({Mon(), "1", "-FORCE"});
  EXPECT_EQ(run.Code, kJobsDone);
  EXPECT_EQ(run.Out, "oNe\ntw\no\n");
  EXPECT_NE(run.Errors.find("-FORCE"), std::string::npos) << run.Errors;
}

TEST_F(JobsCommandTest, WrongUseAndMissingFilesFail) {
  const std::vector<std::string> cases[] = {
      {}, {Mon(), "0"}, {Mon(), "3"}, {Mon(), "x"}, {Mon(), "1", "a", "b"}, {Mon(), "-BOGUS"}, {dir.File("06001.mon")},
      {dir.File("06001.mon"), "all"}, {Mon(), "1", dir.File("no/such.pdf"), "-PDF"},
  };
  for (const auto& arguments : cases) {
    const TRun run = Run(arguments);
    EXPECT_EQ(run.Code, kJobsFailed) << testing::PrintToString(arguments);
    EXPECT_FALSE(run.Errors.empty());
    EXPECT_EQ(run.Out, "");
  }
}

TEST_F(JobsCommandTest, WrongRenderingOptionsAreNamed) {
  const std::string file = dir.File("job.pdf");
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{Mon(), "1", "-", "-PNG"}, "-PNG and -PBM write a file per page and need a file name"},
      {{Mon(), "1", file, "-PDF", "-DPI=300"}, "-DPI goes with -PNG or -PBM; a PDF has no resolution"},
      {{Mon(), "1", file, "-PNG", "-DPI=0"}, "-DPI=0: the resolution is 1 to 1200 dots per inch"},
      {{Mon(), "1", file, "-PBM", "-DPI=1201"}, "-DPI=1201: the resolution"},
      {{Mon(), "1", file, "-PBM", "-DPI=240x"}, "-DPI=240x: the resolution"},
      {{Mon(), "1", file, "-PBM", "-DPI"}, "-DPI: the resolution"},
      {{Mon(), "1", file, "-PDF", "-EMULATION=PS"}, "-EMULATION=PS: the emulations are TEXT, PCL and ESCP"},
      {{Mon(), "1", file, "-PDF", "-PAPER=A3"}, "-PAPER=A3: the papers are A4 and LETTER"},
      {{Mon(), "1", file, "-PDF", "-TABLE=1252"}, "-TABLE=1252: the character tables are"},
      {{Mon(), "1", file, "-PDF", "-PNG"}, "only one of -PDF, -PNG and -PBM"},
      {{Mon(), "1", file, "-TABLE=852"}, "-DPI, -EMULATION, -PAPER and -TABLE go with -PDF, -PNG or -PBM"},
      {{Mon(), "-PDF"}, "-PDF, -PNG and -PBM render a job; name one, or ALL"},
      {{Mon(), "1", "-COLOUR"}, "-COLOUR: no such option"},
  };
  for (const auto& c : cases) {
    const TRun run = Run(c.arguments);
    EXPECT_EQ(run.Code, kJobsFailed) << testing::PrintToString(c.arguments);
    EXPECT_TRUE(run.Errors.starts_with("OrvelServerJobs: " + c.error)) << run.Errors;
    EXPECT_EQ(ReadIfExists(file), "");
  }
}

// The first columns of a PBM page, top to bottom: "#" black, "." white.
std::string Column(const std::string& pbm, std::size_t x, std::size_t rows) {
  const std::size_t width = std::stoul(pbm.substr(3));
  const std::size_t start = pbm.find('\n', 3) + 1;
  std::string column;
  for (std::size_t y = 0; y < rows; ++y) {
    const auto byte = static_cast<unsigned char>(pbm[start + y * ((width + 7) / 8) + x / 8]);
    column += (byte >> (7 - x % 8) & 1) ? '#' : '.';
  }
  return column;
}

TEST_F(JobsCommandTest, RendersAJobFromItsBytesAsSent) {
  // An ESC/P bit image of two columns at 60 x 72 dpi whose first column is
  // an LF: as sent it is pins 4 and 6; as recorded, CR LF, two columns
  // shifted.
  Send({std::string("\x1b@\x1bK\x02\x00\x0a\xff", 8)});
  const std::string page = dir.File("page.pbm");
  TRun run = Run({Mon(), "3", page, "-PBM", "-DPI=60x72"});
  ASSERT_EQ(run.Code, kJobsDone) << run.Errors;
  EXPECT_EQ(run.Errors, "OrvelServerJobs: ESC/P, 1 page\n");
  std::string pbm = ReadIfExists(dir.File("page-1.pbm"));
  ASSERT_TRUE(pbm.starts_with("P4\n496 841\n")) << pbm.substr(0, 20);  // A4 at 60 x 72 dpi
  EXPECT_EQ(Column(pbm, 0, 9) + " " + Column(pbm, 1, 9), "....#.#.. ########.");
  ASSERT_EQ(Run({Mon(), "3", page, "-PBM", "-DPI=60x72", "-RECORDED"}).Code, kJobsDone);
  pbm = ReadIfExists(dir.File("page-1.pbm"));
  EXPECT_EQ(Column(pbm, 0, 9) + " " + Column(pbm, 1, 9), "....##.#. ....#.#..");

  // The same job as PDF on the standard output, and as PNG pages named
  // after the file; the emulation and paper chosen.
  run = Run({Mon(), "3", "-", "-pdf", "-EMULATION=text", "-PAPER=letter"});
  EXPECT_EQ(run.Code, kJobsDone) << run.Errors;
  EXPECT_TRUE(run.Out.starts_with("%PDF-")) << run.Out.substr(0, 20);
  EXPECT_NE(run.Out.find("/MediaBox [0 0 612 792]"), std::string::npos);
  EXPECT_EQ(run.Errors, "OrvelServerJobs: plain text, 1 page\n");
  EXPECT_EQ(Run({Mon(), "1", dir.File("one.png"), "-PNG", "-DPI=10"}).Code, kJobsDone);
  EXPECT_TRUE(ReadIfExists(dir.File("one-1.png")).starts_with("\x89PNG\r\n"));
}

TEST_F(JobsCommandTest, RendersAWholeFileWithoutAJobIndex) {
  const std::string file = dir.File("listing.prn");
  WriteAll(file, "first\r\n\fsecond\r\n");
  const TRun run = Run({file, "ALL", "-", "-PDF"});
  EXPECT_EQ(run.Code, kJobsDone) << run.Errors;
  EXPECT_TRUE(run.Out.starts_with("%PDF-"));
  EXPECT_EQ(run.Errors, "OrvelServerJobs: plain text, 2 pages\n");
  EXPECT_EQ(Run({file, "all"}).Out, "first\n\fsecond\n");
  EXPECT_EQ(Run({file, "all", "-RECORDED"}).Out, "first\r\n\fsecond\r\n");

  // A form 100 inches long is drawn at 150 dpi, refused at 600 (almost 300
  // million pixels) with the page's number.
  WriteAll(file, std::string("\x1b@\x1b" "C\x00\x64X", 7));
  EXPECT_EQ(Run({file, "all", dir.File("long.pbm"), "-PBM"}).Code, kJobsDone);
  const TRun tooLarge = Run({file, "all", dir.File("long.pbm"), "-PBM", "-DPI=600"});
  EXPECT_EQ(tooLarge.Code, kJobsFailed);
  EXPECT_EQ(tooLarge.Errors, "OrvelServerJobs: page 1 is too large for 600x600 dots per inch\n");
}

TEST_F(JobsCommandTest, PageImagesDrawTheLettersInTheirCells) {
  // Plain text on letter paper at 120 dpi: columns of 12 pixels from the
  // left margin of 30, the first line's 20 rows. "H", a blank, "ż" and "z"
  // (code page 852's 0xBE): ink in the letters' cells only, and the dot of
  // the "ż" above the "z".
  const std::string file = dir.File("text.prn");
  WriteAll(file, "H \xbe" "z\r\n");
  ASSERT_EQ(Run({file, "all", dir.File("text.pbm"), "-PBM", "-DPI=120", "-EMULATION=TEXT", "-PAPER=LETTER", "-TABLE=852"})
                .Code,
            kJobsDone);
  const std::string pbm = ReadIfExists(dir.File("text-1.pbm"));
  ASSERT_TRUE(pbm.starts_with("P4\n1020 1320\n")) << pbm.substr(0, 20);
  std::vector<int> inkPerCell(85, 0);
  int inkBelowTheLine = 0;
  std::size_t topOf[85];
  std::fill(std::begin(topOf), std::end(topOf), std::size_t{1320});
  for (std::size_t x = 0; x < 1020; ++x) {
    const std::string column = Column(pbm, x, 1320);
    const std::size_t first = column.find('#');
    if (first == std::string::npos) continue;
    const std::size_t cell = (x + 12 - 30) / 12;  // 0: the margin, 1: the first column
    inkPerCell[cell] += static_cast<int>(std::count(column.begin(), column.end(), '#'));
    topOf[cell] = std::min(topOf[cell], first);
    inkBelowTheLine += static_cast<int>(std::count(column.begin() + 20, column.end(), '#'));
  }
  EXPECT_EQ(inkPerCell[0], 0) << "the margin";
  EXPECT_GT(inkPerCell[1], 40) << "H";
  EXPECT_EQ(inkPerCell[2], 0) << "the blank";
  EXPECT_GT(inkPerCell[3], 20) << "ż";
  EXPECT_GT(inkPerCell[4], 20) << "z";
  EXPECT_EQ(std::accumulate(inkPerCell.begin() + 5, inkPerCell.end(), 0), 0) << "after the line's end";
  EXPECT_EQ(inkBelowTheLine, 0);
  EXPECT_LT(topOf[3] + 2, topOf[4]) << "the dot above the z";
}

TEST(BytePipeTest, HandsOverEveryByteAndStopsEitherSide) {
  std::string sent;
  for (int i = 0; sent.size() < (3u << 20); ++i) sent += std::to_string(i) + ",";
  std::string received;
  PipeBytes(
      [&](const TByteSink& sink) {
        for (std::size_t at = 0; at < sent.size(); at += 1000) sink(std::string_view(sent).substr(at, 1000));
      },
      [&](const TByteSource& source) {
        char buffer[777];
        for (std::size_t got; (got = source(buffer, sizeof buffer)) > 0;) received.append(buffer, got);
      });
  EXPECT_EQ(received, sent);

  // A reader that stops early stops the writer; a failure of either side
  // comes back once both have stopped.
  PipeBytes([&](const TByteSink& sink) { for (;;) sink("endless"); },
            [](const TByteSource& source) {
              char byte;
              EXPECT_EQ(source(&byte, 1), 1u);
            });
  EXPECT_THROW(PipeBytes([](const TByteSink& sink) { for (;;) sink("x"); },
                         [](const TByteSource&) { throw std::runtime_error("reader failed"); }),
               std::runtime_error);
  EXPECT_THROW(PipeBytes([](const TByteSink& sink) {
                 sink("x");
                 throw std::runtime_error("writer failed");
               },
                         [](const TByteSource& source) {
                           char buffer[8];
                           while (source(buffer, sizeof buffer) > 0) {
                           }
                         }),
               std::runtime_error);
}

}  // namespace
}  // namespace orvel::test
