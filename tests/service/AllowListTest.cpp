// Which peers are recorded: the AllowFrom list as written in the
// configuration, and the module refusing the others as they connect.

#include "service/OrvelAllowList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "tests/service/SessionFixture.h"

namespace orvel::test {
namespace {

TEST(IPv4AddressTest, FourDecimalPartsOfAtMostThreeDigits) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> address;
  } cases[] = {
      {"10.0.0.7", 0x0A000007},        {"010.000.000.007", 0x0A000007},  // as the event log writes it
      {"0.0.0.0", 0},                  {"255.255.255.255", 0xFFFFFFFF},
      {"256.0.0.1", std::nullopt},     {"1.2.3", std::nullopt},
      {"1.2.3.4.", std::nullopt},      {"1.2.3.4.5", std::nullopt},
      {"1..2.3", std::nullopt},        {"", std::nullopt},
      {" 1.2.3.4", std::nullopt},      {"1.2.3.4 ", std::nullopt},
      {"0x1.2.3.4", std::nullopt},     {"+1.2.3.4", std::nullopt},
      {"1.2.3.0008", std::nullopt},    {"::1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIPv4Address(c.text), c.address) << c.text;
}

TEST(AllowListTest, AddressesAndRangesUpToTheirEdges) {
  const struct {
    const char* list;
    const char* address;
    bool allowed;
  } cases[] = {
      {"127.0.0.2/32", "127.0.0.2", true},   {"127.0.0.2/32", "127.0.0.3", false},
      {"127.0.0.2", "127.0.0.2", true},      {"127.0.0.2", "127.0.0.1", false},
      {"0.0.0.0/0", "255.255.255.255", true}, {"0.0.0.0/0", "0.0.0.0", true},
      {"10.0.0.0/8", "10.0.0.0", true},      {"10.0.0.0/8", "10.255.255.255", true},
      {"10.0.0.0/8", "9.255.255.255", false}, {"10.0.0.0/8", "11.0.0.0", false},
      {"10.1.2.3/16", "10.1.99.1", true},    {"10.1.2.3/16", "10.2.0.1", false},  // bits below the prefix ignored
      {"192.168.1.128/25", "192.168.1.127", false}, {"192.168.1.128/25", "192.168.1.255", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TAllowList::Parse(c.list).Allows(*ParseIPv4Address(c.address)), c.allowed)
        << c.list << " and " << c.address;
  }
}

TEST(AllowListTest, EntriesAreSeparatedByCommasOrBlanks) {
  const struct {
    const char* list;
    std::size_t entries;
  } cases[] = {
      {"10.0.0.7, 10.1.0.0/16", 2}, {"10.0.0.7,10.0.0.8", 2}, {"10.0.0.7 \t 10.0.0.8", 2},
      {",10.0.0.7,,", 1},           {"", 0},                  {" \t ", 0},
  };
  for (const auto& c : cases) {
    const TAllowList list = TAllowList::Parse(c.list);
    EXPECT_EQ(list.Size(), c.entries) << c.list;
    EXPECT_EQ(list.AllowsEveryone(), c.entries == 0) << c.list;
  }
}

TEST(AllowListTest, ABadEntryFailsTheWholeListNamingTheEntry) {
  const struct {
    std::string list;
    std::string message;
  } cases[] = {
      {"10.0.0.7, 10.0.0.300", "Invalid AllowFrom entry \"10.0.0.300\""},
      {"10.0.0.0/33", "Invalid AllowFrom entry \"10.0.0.0/33\""},
      {"10.0.0.0/", "Invalid AllowFrom entry \"10.0.0.0/\""},
      {"/8", "Invalid AllowFrom entry \"/8\""},
      {"10.0.0.0/8/8", "Invalid AllowFrom entry \"10.0.0.0/8/8\""},
      {"10.0.0.7;10.0.0.8", "Invalid AllowFrom entry \"10.0.0.7;10.0.0.8\""},
      {"printer.example", "Invalid AllowFrom entry \"printer.example\""},
      {std::string(100, '1'), "Invalid AllowFrom entry \"" + std::string(64, '1') + "...\""},
      {",", "AllowFrom lists no address"},
  };
  for (const auto& c : cases) {
    try {
      TAllowList::Parse(c.list);
      ADD_FAILURE() << "parsed " << c.list;
    } catch (const EAllowListError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
    }
  }
}

// The module's connect handler with the list in the configuration; the
// service's own notices are collected instead of going to the system log.
class AllowFromTest : public SessionFixture {
 protected:
  AllowFromTest() {
    settings.SystemLog = [this](std::string_view message) {
      const std::lock_guard lock(noticesLock);
      notices.emplace_back(message);
    };
    module = std::make_unique<TOrvelTCPServer>(loop, settings);
  }

  // Connects a peer from address to port 6000; whether it got a session.
  bool Connect(const char* address, std::uint16_t peerPort = 1025) {
    FakeConnection peer(address, peerPort, 6000);
    module->TCPServerConnect(peer);
    const bool recorded = peer.connected;
    if (recorded) Execute(peer, std::string("from ") + address);
    module->TCPServerDisconnect(peer);
    return recorded;
  }

  std::vector<std::string> Notices() {
    const std::lock_guard lock(noticesLock);
    return notices;
  }

  std::mutex noticesLock;
  std::vector<std::string> notices;
};

TEST_F(AllowFromTest, ARefusedPeerIsClosedUnrecordedAndTheSystemLogToldOnceAMinutePerAddress) {
  WriteIni("CreateLog=1\nAllowFrom=10.0.0.0/24\n");
  EXPECT_FALSE(Connect("10.9.9.9", 1025));
  clock.Advance(30000);
  EXPECT_FALSE(Connect("10.9.9.9", 1026));
  EXPECT_FALSE(Connect("10.9.9.8", 1027));
  clock.Advance(30000);
  EXPECT_FALSE(Connect("10.9.9.9", 1028));
  EXPECT_EQ(Notices(), (std::vector<std::string>{"Connection from 10.9.9.9 refused: not in AllowFrom",
                                                 "Connection from 10.9.9.8 refused: not in AllowFrom",
                                                 "Connection from 10.9.9.9 refused: not in AllowFrom"}));
  EXPECT_EQ(module->Sessions()->Count(), 0U);
  EXPECT_FALSE(std::filesystem::exists(PortFile(6000, ".mon")));
  EXPECT_FALSE(std::filesystem::exists(PortFile(6000, ".jobs")));
  const std::string events = Events(6000);
  EXPECT_NE(events.find("] 010.009.009.008:01027 refused on port 06000: not in AllowFrom\r\n"), std::string::npos)
      << events;
  EXPECT_EQ(std::count(events.begin(), events.end(), '\n'), 4) << "one line for every refused connection";

  EXPECT_TRUE(Connect("10.0.0.7"));
  EXPECT_EQ(Printout(6000), "from 10.0.0.7\r\n");
}

// The list is read whenever the file changed: no restart.
TEST_F(AllowFromTest, ABadListWrittenWhileRunningRefusesEveryPeerUntilMendedAndSaysWhyOnce) {
  WriteIni("AllowFrom=10.0.0.7\n");
  EXPECT_TRUE(Connect("10.0.0.7"));
  EXPECT_FALSE(Connect("10.0.0.8"));

  WriteIni("AllowFrom=10.0.0.7, 10.0.0.x\n");
  EXPECT_FALSE(Connect("10.0.0.7", 1026));
  EXPECT_FALSE(Connect("10.0.0.7", 1027));
  WriteIni("AllowFrom=10.0.0.7, 10.0.0.8\n");
  EXPECT_TRUE(Connect("10.0.0.8", 1028));
  WriteIni("");
  EXPECT_TRUE(Connect("10.9.9.9", 1029)) << "no list: every peer";

  EXPECT_EQ(Notices(), (std::vector<std::string>{
                           "Connection from 10.0.0.8 refused: not in AllowFrom",
                           "Invalid AllowFrom entry \"10.0.0.x\": not an IPv4 address or address/prefix range; every "
                           "connection is refused until AllowFrom is mended",
                           "Connection from 10.0.0.7 refused: AllowFrom cannot be used",
                       }));
  EXPECT_EQ(Printout(6000), "from 10.0.0.7\r\nfrom 10.0.0.8\r\nfrom 10.9.9.9\r\n");
}

// A scan from many addresses must not grow the memory of who was told of.
TEST_F(AllowFromTest, RefusalsOfMoreAddressesThanRememberedWaitForOldOnesToBeForgotten) {
  WriteIni("AllowFrom=10.0.0.7\n");
  const std::size_t most = TPeerFilter::kMostRemembered;
  TPeerFilter filter(clock, [this](std::string_view message) { notices.emplace_back(message); });
  const TIniFile ini(dir.File("OrvelServerService.ini"));
  for (std::size_t i = 0; i <= most; ++i) {
    const std::string address = "192.168." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    EXPECT_TRUE(filter.Refusal(address, ini));
  }
  EXPECT_EQ(notices.size(), most);
  clock.Advance(TPeerFilter::kRefusalLogInterval);
  EXPECT_TRUE(filter.Refusal("172.16.0.1", ini));
  EXPECT_EQ(notices.back(), "Connection from 172.16.0.1 refused: not in AllowFrom");
}

}  // namespace
}  // namespace orvel::test
