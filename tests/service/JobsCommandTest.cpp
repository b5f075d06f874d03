// OrvelServerJobs against a printout and job index that the sessions wrote:
// the list, a job written as sent, as recorded or with every CR LF taken
// as an LF, and the refusal of a job that cannot be proved.

#include <gtest/gtest.h>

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
  run = Run({Mon(), "1", "-FORCE"});
  EXPECT_EQ(run.Code, kJobsDone);
  EXPECT_EQ(run.Out, "oNe\ntw\no\n");
  EXPECT_NE(run.Errors.find("-FORCE"), std::string::npos) << run.Errors;
}

TEST_F(JobsCommandTest, WrongUseAndMissingFilesFail) {
  const std::vector<std::string> cases[] = {
      {}, {Mon(), "0"}, {Mon(), "3"}, {Mon(), "x"}, {Mon(), "1", "a", "b"}, {Mon(), "-BOGUS"}, {dir.File("06001.mon")},
  };
  for (const auto& arguments : cases) {
    const TRun run = Run(arguments);
    EXPECT_EQ(run.Code, kJobsFailed) << testing::PrintToString(arguments);
    EXPECT_FALSE(run.Errors.empty());
    EXPECT_EQ(run.Out, "");
  }
}

}  // namespace
}  // namespace orvel::test
