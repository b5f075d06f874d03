// Jobs sent to the real program in many small writes with pauses, so that
// it reads them in many chunks and adds many line ends, come back byte for
// byte from the printout through the real OrvelServerJobs: printer drivers'
// output (Ghostscript's, as the fuzz seeds keep it), binary bytes and line
// ends alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "service/ZezUtils.h"
#include "tests/service/JobLines.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/ServiceFiles.h"
#include "tests/support/TempDir.h"
#include "tests/system/ServiceProcess.h"

namespace orvel::test {
namespace {

using namespace std::chrono_literals;

std::string ReadBinary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The seed files of the text model's fuzz target: three bytes of settings,
// then a driver's output.
std::string DriverOutput(const char* device) {
  const std::string seed = ReadBinary(std::string(ORVEL_SOURCE_DIR) + "/tests/fuzz/corpus/FuzzTextModel/" + device);
  return seed.size() > 3 ? seed.substr(3) : std::string();
}

TEST(JobBytesSystemTest, JobsSentInManySmallWritesComeBackAsSent) {
  std::mt19937 random(31);
  std::vector<std::string> sent;
  for (const char* device : {"ljet4", "epson", "eps9high", "escp", "pxlmono"}) sent.push_back(DriverOutput(device));
  std::string binary(64 * 1024, '\0');
  for (char& byte : binary) byte = static_cast<char>(random() % 7 == 0 ? '\n' : random() % 256);
  sent.push_back(binary);
  sent.push_back("\r\n\n\r\r\n\n\n\r");
  for (const std::string& job : sent) ASSERT_FALSE(job.empty());

  TempDir dir;
  ServiceProcess service{dir.Path().string()};
  const auto port = FindFreePortRange(1);
  WriteServiceIni(dir, port, 1);
  service.Start();
  ASSERT_TRUE(service.WaitUntilListening(port)) << service.Errors();
  const std::string index = PortFile(dir, port, ".jobs");
  for (std::size_t job = 0; job < sent.size(); ++job) {
    LoopbackPeer peer(port);
    for (std::size_t at = 0; at < sent[job].size();) {
      const std::size_t size = std::min<std::size_t>(1 + random() % (job == 5 ? 1460 : 97), sent[job].size() - at);
      peer.Send(std::string_view(sent[job]).substr(at, size));
      at += size;
      std::this_thread::sleep_for(random() % 3 == 0 ? 2ms : 0ms);
    }
    peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return JobLines(ReadIfExists(index)).size() == job + 1; }));
  }
  EXPECT_EQ(service.Stop(), 0) << service.Errors();

  const auto lines = JobLines(ReadIfExists(index));
  const std::string printout = PortFile(dir, port, ".mon");
  std::size_t withAddedLineEnds = 0;
  for (std::size_t job = 0; job < sent.size(); ++job) {
    withAddedLineEnds += lines[job].record.empty() ? 0u : 1u;
    const std::string out = dir.File("job" + std::to_string(job + 1) + ".prn");
    const std::string command = "\"" ORVEL_JOBS_EXE "\" \"" + printout + "\" " + std::to_string(job + 1) + " \"" +
                                out + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadBinary(out), sent[job]) << "job " << job + 1;
  }
  EXPECT_GE(withAddedLineEnds, sent.size() - 1) << "the service read the jobs in chunks that ended anywhere";
}

}  // namespace
}  // namespace orvel::test
