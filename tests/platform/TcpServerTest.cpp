#include "platform/TcpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackClient.h"

namespace orvel::test {
namespace {

using namespace std::chrono_literals;

// A connection busy in its handler longer than the wait keeps the listener
// counted as active; a later deactivation finishes the job.
TEST(TcpServerTest, DeactivationFailsWhileAConnectionOutlastsTheWait) {
  std::atomic<bool> inHandler{false};
  platform::TcpServerHandlers handlers;
  handlers.OnConnect = [](platform::TcpConnection&) {};
  handlers.OnExecute = [&](platform::TcpConnection& connection) {
    inHandler = true;
    std::this_thread::sleep_for(700ms);
    connection.Consume(connection.Buffered().size());
  };
  handlers.OnDisconnect = [](platform::TcpConnection&) {};
  platform::TcpServer server(handlers, 2);
  const auto port = FindFreePortRange(1);
  server.DefaultPort = port;
  server.TerminateWaitTime = 250ms;
  server.Activate();
  LoopbackPeer peer(port);
  peer.Send("slow");
  ASSERT_TRUE(WaitUntil([&] { return inHandler.load(); }));
  try {
    server.Deactivate();
    FAIL() << "the deactivation must time out";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Terminate Thread Timeout");
  }
  EXPECT_TRUE(server.Active());
  EXPECT_FALSE(PortIsListening(port)) << "no new connection is accepted";
  server.TerminateWaitTime = 5000ms;
  server.Deactivate();
  EXPECT_FALSE(server.Active());
  EXPECT_EQ(server.ConnectionCount(), 0U);
}

// Another listener on the port, as a second copy of the service would hold
// it, with the listener's own address options.
TEST(TcpServerTest, APortAnotherListenerHoldsFailsAsAddressInUse) {
  const platform::TcpServerHandlers handlers{[](platform::TcpConnection&) {}, [](platform::TcpConnection&) {},
                                             [](platform::TcpConnection&) {}, {}};
  const auto port = FindFreePortRange(1);
  platform::TcpServer holder(handlers, 1);
  holder.DefaultPort = port;
  holder.Activate();
  platform::TcpServer second(handlers, 1);
  second.DefaultPort = port;
  try {
    second.Activate();
    FAIL() << "the activation must fail";
  } catch (const platform::SocketError& e) {
    EXPECT_STREQ(e.what(), "Could not bind socket. Address and port are already in use.");
  }
  EXPECT_FALSE(second.Active());
}

// How the sender of a job sees the handlers' decisions, and what the
// listener reports: a failing handler and a Reset are a reset (the job was
// not taken, or not all of it) even for a sender that has sent nothing yet, a Disconnect
// an orderly close. (A close with unread bytes is a reset on some systems
// too, but only when the bytes came first.)
TEST(TcpServerTest, AConnectionRefusedByItsConnectHandlerIsResetAndItsFailureReported) {
  using End = LoopbackPeer::End;
  enum class Act { Throw, Reset, Disconnect, ThrowOnData };
  const struct {
    Act act;
    std::size_t sent;
    End seen;
    const char* reported;
  } cases[] = {
      {Act::Throw, 0, End::Reset, "0 cannot record"},
      {Act::Throw, 32, End::Reset, "0 cannot record"},
      {Act::Reset, 0, End::Reset, ""},
      {Act::Disconnect, 0, End::Closed, ""},
      {Act::ThrowOnData, 32, End::Reset, "1 cannot record"},
  };
  for (const auto& c : cases) {
    std::mutex lock;
    std::vector<std::string> reports;
    std::atomic<int> disconnects{0};
    platform::TcpServerHandlers handlers;
    handlers.OnConnect = [&](platform::TcpConnection& connection) {
      if (c.act == Act::Throw) throw std::runtime_error("cannot record");
      if (c.act == Act::Reset) connection.Reset();
      if (c.act == Act::Disconnect) connection.Disconnect();
    };
    handlers.OnExecute = [&](platform::TcpConnection&) { throw std::runtime_error("cannot record"); };
    handlers.OnDisconnect = [&](platform::TcpConnection&) { ++disconnects; };
    const auto port = FindFreePortRange(1);
    handlers.OnException = [&](platform::TcpConnection&, platform::TcpEvent event, std::uint16_t localPort,
                               std::string_view message) {
      EXPECT_EQ(localPort, port);
      const std::lock_guard guard(lock);
      reports.push_back(std::to_string(static_cast<int>(event)) + " " + std::string(message));
    };
    platform::TcpServer server(handlers, 1);
    server.DefaultPort = port;
    server.Activate();
    LoopbackPeer peer(port);
    const End seen = peer.SendAllAndAwaitEnd(std::string(c.sent, 'x'), 5s);
    if (LoopbackPeer::SeesEveryReset() || c.seen != End::Reset) {
      EXPECT_EQ(seen, c.seen) << static_cast<int>(c.act);
    }
    server.Deactivate();
    const std::lock_guard guard(lock);
    EXPECT_EQ(reports, std::string(c.reported).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.reported});
    EXPECT_EQ(disconnects, c.act == Act::Throw ? 0 : 1) << static_cast<int>(c.act);
  }
}

// The handlers' context travels with the connection from its connect to its
// disconnect handler, and a pooled object's next use starts without it.
TEST(TcpServerTest, AConnectionCarriesItsOwnersContextForOneUse) {
  int context = 0;
  std::mutex lock;
  std::vector<std::string> seen;
  std::atomic<int> disconnects{0};
  const auto note = [&](std::string what) {
    const std::lock_guard guard(lock);
    seen.push_back(std::move(what));
  };
  platform::TcpServerHandlers handlers;
  handlers.OnConnect = [&](platform::TcpConnection& connection) {
    note(connection.OwnerContext() == nullptr ? "connect empty" : "connect kept");
    connection.SetOwnerContext(&context);
  };
  handlers.OnExecute = [&](platform::TcpConnection& connection) {
    connection.Consume(connection.Buffered().size());
    note(connection.OwnerContext() == &context ? "execute carried" : "execute lost");
  };
  handlers.OnDisconnect = [&](platform::TcpConnection& connection) {
    note(connection.OwnerContext() == &context ? "disconnect carried" : "disconnect lost");
    ++disconnects;
  };
  platform::TcpServer server(handlers, 1);
  const auto port = FindFreePortRange(1);
  server.DefaultPort = port;
  server.Activate();
  for (int use = 1; use <= 2; ++use) {
    LoopbackPeer peer(port);
    peer.Send("x");
    ASSERT_TRUE(WaitUntil([&] {
      const std::lock_guard guard(lock);
      return seen.size() >= static_cast<std::size_t>(use * 2);
    }));
    peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return disconnects == use; }));
  }
  server.Deactivate();
  const std::vector<std::string> once = {"connect empty", "execute carried", "disconnect carried"};
  std::vector<std::string> expected = once;
  expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(seen, expected);
}

// Peers that connect, send and close while the listener's one thread is
// busy wait in the queue with their bytes and their end already there: each
// is accepted in turn, read to its end and ended once, every byte with its
// own connection.
TEST(TcpServerTest, ConnectionsQueuedWhileTheThreadIsBusyAreEachServedWhole) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex lock;
  std::vector<std::unique_ptr<std::string>> uses;
  std::vector<std::string> ended;
  platform::TcpServerHandlers handlers;
  handlers.OnConnect = [&](platform::TcpConnection& connection) {
    bool first = false;
    {
      const std::lock_guard guard(lock);
      uses.push_back(std::make_unique<std::string>());
      connection.SetOwnerContext(uses.back().get());
      first = uses.size() == 1;
    }
    if (first) released.wait();
  };
  handlers.OnExecute = [&](platform::TcpConnection& connection) {
    static_cast<std::string*>(connection.OwnerContext())->append(connection.Buffered());
    connection.Consume(connection.Buffered().size());
  };
  handlers.OnDisconnect = [&](platform::TcpConnection& connection) {
    const std::lock_guard guard(lock);
    ended.push_back(*static_cast<std::string*>(connection.OwnerContext()));
  };
  platform::TcpServer server(handlers, 1);
  const auto port = FindFreePortRange(1);
  server.DefaultPort = port;
  server.Activate();
  LoopbackPeer first(port);
  ASSERT_TRUE(WaitUntil([&] {
    const std::lock_guard guard(lock);
    return uses.size() == 1;
  }));
  std::vector<std::string> sent;
  for (int i = 0; i < 12; ++i) {
    LoopbackPeer peer(port);
    sent.push_back("job " + std::to_string(i) + std::string(static_cast<std::size_t>(100 * i), 'x'));
    peer.Send(sent.back());
    peer.Close();
  }
  first.Close();
  sent.push_back("");
  release.set_value();
  ASSERT_TRUE(WaitUntil([&] {
    const std::lock_guard guard(lock);
    return ended.size() >= sent.size();
  }));
  server.Deactivate();
  std::sort(sent.begin(), sent.end());
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, sent);
}

}  // namespace
}  // namespace orvel::test
