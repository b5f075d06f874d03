#include "platform/TcpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/service/LoopbackClient.h"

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
                                             [](platform::TcpConnection&) {}};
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

}  // namespace
}  // namespace orvel::test
