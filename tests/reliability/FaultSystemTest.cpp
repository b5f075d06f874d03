// The real program in a temporary directory under faults: a full disk, a
// printout file held by another writer or not writable, a program
// directory it may not write, and peers that reset, half-close, vanish or
// send one byte at a time.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "platform/Files.h"
#include "service/ZezUtils.h"
#include "tests/reliability/ConfinedService.h"
#include "tests/reliability/RawPeer.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/ServiceFiles.h"
#include "tests/support/TempDir.h"
#include "tests/system/ServiceProcess.h"

namespace orvel::test {
namespace {

using namespace std::chrono_literals;

std::string Port5(int port) { return PadNumber(port, 5, '0'); }

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// The event log with its time stamps removed and the connection identifiers
// shown as "[ID]".
std::string Events(const std::string& log) {
  const std::string text = std::regex_replace(log, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}\]: )"), "");
  return std::regex_replace(text, std::regex(R"(\[[0-9A-F]{8,}\] )"), "[ID] ");
}

std::size_t Disconnections(const std::string& events) {
  return Count(events, " disconnected from port ") + Count(events, "[ID] Disconnected\r\n");
}

class FaultSystemTest : public ::testing::Test {
 protected:
  std::uint16_t StartOnRange(int count) {
    const auto first = FindFreePortRange(count);
    WriteServiceIni(dir, first, count, "CreateLog=1\n");
    service.Start();
    EXPECT_TRUE(service.WaitUntilListening(static_cast<std::uint16_t>(first + count - 1))) << service.Errors();
    return first;
  }

  std::string Path(int port, const char* extension) const { return programDir + "/" + Port5(port) + extension; }
  std::string File(int port, const char* extension) const { return ReadIfExists(Path(port, extension)); }

  TempDir dir;
  ServiceProcess service{dir.Path().string()};
  // As the program sees its own directory.
  const std::string programDir = std::filesystem::canonical(dir.Path()).string();
};

TEST_F(FaultSystemTest, APrintoutFileHeldByAnotherWriterRefusesConnectionsUntilItIsLetGo) {
  const auto port = StartOnRange(1);
  std::optional<platform::ExclusiveWriteFile> holder = platform::ExclusiveWriteFile::Open(Path(port, ".mon"), true);
  {
    // The reset tells the sender that its job was not taken.
    LoopbackPeer refused(port);
    EXPECT_EQ(refused.SendAllAndAwaitEnd("lost", 5s), LoopbackPeer::End::Reset);
  }
  ASSERT_TRUE(WaitUntil([&] { return !File(port, ".log").empty(); }));
  EXPECT_EQ(Events(File(port, ".log")), "[ID] File access denied: " + Path(port, ".mon") + "\r\n");
  EXPECT_TRUE(service.Errors().starts_with("OrvelTCPServer: Port " + Port5(port) + ": cannot open the printout " +
                                           Path(port, ".mon") + ": I/O error 32 ("))
      << service.Errors();

  holder.reset();
  RawPeer accepted(port);
  accepted.Send("kept");
  EXPECT_TRUE(WaitUntil([&] { return File(port, ".mon") == "kept\r\n"; })) << File(port, ".mon");
  EXPECT_NE(Events(File(port, ".log")).find(Port5(accepted.LocalPort()) + " connected to port "), std::string::npos);
  EXPECT_TRUE(service.Running());
  EXPECT_EQ(service.Stop(), 0) << service.Errors();
}

// Each case spoils the printout file of its own port; a port beside them
// records all along, and once the file is mended its port records again.
TEST_F(FaultSystemTest, APrintoutFileThatCannotBeWrittenRefusesTheSessionAndTheServiceGoesOn) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> spoil;
    std::function<void(const std::string&)> mend;
    std::string kept;  // what the printout file holds afterwards
  } cases[] = {
      {"a directory named like the printout file",
       [](const std::string& path) { std::filesystem::create_directory(path); },
       [](const std::string& path) { std::filesystem::remove(path); }, ""},
      {"a read-only printout file",
       [](const std::string& path) {
         WriteAll(path, "old\r\n");
         ::chmod(path.c_str(), 0444);
       },
       [](const std::string& path) { ::chmod(path.c_str(), 0644); }, "old\r\n"},
  };
  const int count = static_cast<int>(std::size(cases));
  const auto first = StartOnRange(count + 1);
  const auto beside = static_cast<std::uint16_t>(first + count);
  RawPeer besidePeer(beside);
  for (int i = 0; i < count; ++i) {
    const auto& c = cases[i];
    const auto port = static_cast<std::uint16_t>(first + i);
    c.spoil(Path(port, ".mon"));
    RawPeer refused(port);
    refused.Send("lost");
    EXPECT_TRUE(refused.ClosedByServerWithin(5s)) << c.name;
    ASSERT_TRUE(WaitUntil([&] { return !File(port, ".log").empty(); })) << c.name;
    EXPECT_EQ(Events(File(port, ".log")),
              "[ID] Exception File access denied while creating " + Path(port, ".mon") + "\r\n")
        << c.name;
    besidePeer.Send(c.name);
    EXPECT_TRUE(WaitUntil([&] { return File(beside, ".mon").ends_with(std::string(c.name) + "\r\n"); })) << c.name;

    c.mend(Path(port, ".mon"));
    RawPeer accepted(port);
    accepted.Send("new");
    EXPECT_TRUE(WaitUntil([&] { return File(port, ".mon") == c.kept + "new\r\n"; })) << c.name << ": " << File(port, ".mon");
  }
  EXPECT_EQ(service.Stop(), 0) << service.Errors();
}

// Run as an unprivileged user, for whom the program directory is read-only:
// no file can be opened, so every connection is reset without a session and
// only the system log (here the service's standard error) can tell of it,
// once a minute for each file of the port.
TEST(ConfinedFaultTest, AReadOnlyProgramDirectoryRefusesEverySessionAndTheServiceGoesOn) {
  TempDir dir;
  std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
  const auto port = FindFreePortRange(1);
  WriteServiceIni(dir, port, 1, "CreateLog=1\n");
  ConfinedService service(dir.Path().string(), {.TmpfsBytes = std::nullopt, .User = "nobody"});
  if (const auto reason = service.Start(); !reason.empty()) GTEST_SKIP() << reason;
  ASSERT_TRUE(WaitUntil([&] { return !service.Running() || PortIsListening(port); }, 10s) && service.Running())
      << service.Errors();
  for (int i = 0; i < 2; ++i) {
    LoopbackPeer refused(port);
    EXPECT_EQ(refused.SendAllAndAwaitEnd("lost", 5s), LoopbackPeer::End::Reset) << i;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File(Port5(port) + ".mon")));
  EXPECT_FALSE(std::filesystem::exists(dir.File(Port5(port) + ".log")));
  EXPECT_TRUE(service.Running());
  EXPECT_EQ(service.Stop(), 0);
  const std::string seen = std::regex_replace(service.Errors(), std::regex(R"(from 127\.0\.0\.1:\d+)"), "from PEER");
  const std::string program = std::filesystem::canonical(dir.Path()).string() + "/";
  EXPECT_EQ(seen, "OrvelTCPServer: Port " + Port5(port) + ": cannot open the event log " + program + Port5(port) +
                      ".log: File access denied (Permission denied); the printout is recorded without it "
                      "(connection from PEER)\n"
                      "OrvelTCPServer: Port " + Port5(port) + ": cannot open the printout " + program + Port5(port) +
                      ".mon: File access denied (Permission denied); the connection is reset so that its sender "
                      "keeps the job (connection from PEER)\n");
}

// The program directory on a small tmpfs of its own: a chunk that does not
// fit ends its connection and keeps what of it fitted; the port beside it,
// whose file still has room, records on; once space is free a new
// connection records normally, beginning on a fresh line.
TEST(ConfinedFaultTest, AFullDiskEndsTheConnectionWhoseChunkDoesNotFitAndTheServiceGoesOn) {
  TempDir dir;
  const auto first = FindFreePortRange(2);
  const auto port = first;
  const auto beside = static_cast<std::uint16_t>(first + 1);
  WriteServiceIni(dir, first, beside - first + 1, "CreateLog=1\n");
  ConfinedService service(dir.Path().string(), {.TmpfsBytes = 512 * 1024, .User = std::nullopt});
  if (const auto reason = service.Start(); !reason.empty()) GTEST_SKIP() << reason;
  ASSERT_TRUE(WaitUntil([&] { return !service.Running() || PortIsListening(beside); }, 10s) && service.Running())
      << service.Errors();
  const auto file = [&](int p, const char* extension) { return ReadIfExists(service.File(Port5(p) + extension)); };

  RawPeer filling(port);
  filling.Send("first");
  RawPeer besidePeer(beside);
  besidePeer.Send("other");
  ASSERT_TRUE(WaitUntil([&] { return file(port, ".mon") == "first\r\n" && file(beside, ".mon") == "other\r\n"; }));

  {
    const int filler = ::open(service.File("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(filler, 0);
    const std::string block(65536, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
  }
  filling.Send(std::string(20000, 'x'));
  EXPECT_TRUE(filling.ClosedByServerWithin(5s));
  besidePeer.Send("still");
  EXPECT_TRUE(WaitUntil([&] { return file(beside, ".mon") == "other\r\nstill\r\n"; })) << file(beside, ".mon");
  EXPECT_TRUE(service.Running());

  std::filesystem::remove(service.File("filler"));
  RawPeer after(port);
  after.Send("after");
  ASSERT_TRUE(WaitUntil([&] { return file(port, ".mon").ends_with("after\r\n"); })) << file(port, ".mon").size();
  const std::string printout = file(port, ".mon");
  EXPECT_TRUE(printout.starts_with("first\r\n"));
  // Between the two, what fitted of the chunk that hit the full disk, as
  // lines of their own.
  EXPECT_TRUE(std::regex_match(printout.substr(7, printout.size() - 14), std::regex("(x+\r\n)*")))
      << printout.size() << " bytes: " << printout.substr(0, 40) << " ... " << printout.substr(printout.size() - 40);
  EXPECT_LT(Count(printout, "x"), 20000U);
  const std::string events = Events(file(port, ".log"));
  EXPECT_NE(events.find(Port5(after.LocalPort()) + " connected to port "), std::string::npos) << events;
  EXPECT_EQ(service.Stop(), 0) << service.Errors();
}

// Whatever arrived is recorded, in whole lines, and each connection's
// disconnection is written once.
TEST_F(FaultSystemTest, HostilePeersAreRecordedUpToWhatArrivedAndDisconnectedOnce) {
  const auto first = StartOnRange(4);
  const auto resetPort = first;
  const auto halfClosePort = static_cast<std::uint16_t>(first + 1);
  const auto vanishPort = static_cast<std::uint16_t>(first + 2);
  const auto bytewisePort = static_cast<std::uint16_t>(first + 3);

  std::string sent;
  for (int i = 0; sent.size() < 200000; ++i) sent += "record " + std::to_string(i) + ";";
  {
    // Once the connection is recorded, the rest follows in one go and is cut
    // off by a reset while the service is still receiving it.
    RawPeer resetting(resetPort);
    resetting.Send(sent.substr(0, 9));
    ASSERT_TRUE(WaitUntil([&] { return !File(resetPort, ".mon").empty(); }));
    resetting.Send(sent.substr(9));
    resetting.Reset();
  }
  {
    RawPeer halfClosing(halfClosePort);
    halfClosing.Send("half");
    halfClosing.ShutdownSending();
    EXPECT_TRUE(halfClosing.ClosedByServerWithin(5s)) << "the service ends the connection at the peer's close";
  }
  for (int i = 0; i < 3; ++i) {
    RawPeer vanishing(vanishPort);
    if (i % 2 == 0) vanishing.Reset();
  }
  std::string bytes;
  {
    RawPeer bytewise(bytewisePort);
    for (int i = 0; i < 100; ++i) {
      bytes += static_cast<char>('a' + i % 26);
      bytewise.Send(bytes.substr(bytes.size() - 1));
      std::this_thread::sleep_for(1ms);
    }
  }
  for (const auto port : {resetPort, halfClosePort, vanishPort, bytewisePort}) {
    EXPECT_TRUE(WaitUntil([&] {
      const std::string events = Events(File(port, ".log"));
      return Disconnections(events) == Count(events, " connected to port ");
    })) << port;
  }
  ASSERT_TRUE(service.Running());
  const auto unlined = [](std::string text) { return std::regex_replace(text, std::regex("\r\n"), ""); };

  const std::string reset = File(resetPort, ".mon");
  EXPECT_TRUE(reset.empty() || reset.ends_with("\r\n"));
  EXPECT_TRUE(sent.starts_with(unlined(reset))) << "a prefix of what was sent, " << reset.size() << " bytes";
  EXPECT_EQ(Count(Events(File(resetPort, ".log")), " connected to port "), 1U);
  EXPECT_EQ(File(halfClosePort, ".mon"), "half\r\n");
  EXPECT_EQ(Count(Events(File(halfClosePort, ".log")), " disconnected from port "), 1U);
  EXPECT_EQ(File(vanishPort, ".mon"), "");
  const std::string bytewise = File(bytewisePort, ".mon");
  EXPECT_EQ(unlined(bytewise), bytes);
  const std::string events = Events(File(bytewisePort, ".log"));
  EXPECT_EQ(Count(events, "\r\n"), Count(bytewise, "\r\n") + 2) << "a copy of each chunk between the two events";
  EXPECT_EQ(Disconnections(events), 1U);
  EXPECT_EQ(service.Stop(), 0) << service.Errors();
}

}  // namespace
}  // namespace orvel::test
