/*
 * Checks the idle timer by itself, then through the sessions that use it to end connections silent
 * for thirty minutes. Time comes from a fake clock: a test advances it and calls CheckTimeout by
 * hand, or runs the event loop, whose real-time ticks make the same check. An expiry reaches the
 * session, which asks a live connection to disconnect and ends itself at once when the connection
 * is gone. The last test runs the loop on one thread while connections come and go on another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "service/OrvelSession.h"
#include "tests/service/SessionFixture.h"

namespace orvel::test {
namespace {

using namespace std::chrono_literals;

class IdleTimerTest : public ::testing::Test {
 protected:
  // The loop does not run in the tests that use this timer, so the 5000 ms tick never interferes
  // and expiry depends on the explicit CheckTimeout calls alone.
  IdleTimerTest() : timer(loop, clock, 5000ms) {
    timer.SetTimeout(1000);
    timer.SetOnTimeout([this](TConnectionTimeoutTimer& sender) {
      EXPECT_EQ(&sender, &timer);
      ++fired;
    });
  }

  // The clock and the loop stand before the timer because its constructor takes both: members are
  // built in this order and destroyed in reverse.
  FakeClock clock;
  platform::EventLoop loop;
  TConnectionTimeoutTimer timer;
  int fired = 0;
};

TEST_F(IdleTimerTest, FiresOnceAtTheFirstTickAfterMoreThanThePeriod) {
  timer.Start();
  clock.Advance(1000);
  timer.CheckTimeout();
  EXPECT_EQ(fired, 0) << "exactly the period has not expired";
  clock.Advance(1);
  timer.CheckTimeout();
  // The expiry began a new period at 1001, so this second check at the same instant finds nothing
  // elapsed.
  timer.CheckTimeout();
  EXPECT_EQ(fired, 1);
  clock.Advance(1000);
  timer.CheckTimeout();
  EXPECT_EQ(fired, 1) << "a running timer needs a full new period";
  clock.Advance(1);
  timer.CheckTimeout();
  EXPECT_EQ(fired, 2);
}

TEST_F(IdleTimerTest, StartKeepsARunningPeriodAndRestartBeginsANewOne) {
  timer.Start();
  const auto began = timer.StartTick();
  clock.Advance(600);
  timer.Start();
  EXPECT_EQ(timer.StartTick(), began);
  timer.Restart();
  EXPECT_EQ(timer.StartTick(), began + 600);
  // Now 1200 ms have passed since Start but only 600 since Restart; had Restart not moved the
  // start, the check would fire.
  clock.Advance(600);
  timer.CheckTimeout();
  EXPECT_EQ(fired, 0);
  timer.Stop();
  timer.Stop();
  EXPECT_FALSE(timer.Enabled());
}

// The clock is 64 bits wide and monotonic: a period that would have spanned
// the wrap of a 32-bit tick count expires like any other.
TEST_F(IdleTimerTest, APeriodAcrossTheOldTickWrapExpires) {
  // Advance takes a step, not a target, so the current time is subtracted to land 500 ms before
  // 2^32; the 1001 ms that follow end 501 ms after it.
  clock.Advance((std::int64_t{1} << 32) - 500 - clock.NowMilliseconds());
  timer.Start();
  clock.Advance(1001);
  timer.CheckTimeout();
  EXPECT_EQ(fired, 1);
}

TEST_F(IdleTimerTest, TicksOnTheLoopWhileEnabled) {
  TConnectionTimeoutTimer fast(loop, clock, 5ms);
  fast.SetTimeout(1000);
  std::atomic<int> expiries{0};
  fast.SetOnTimeout([&](TConnectionTimeoutTimer&) { ++expiries; });
  fast.Start();
  clock.Advance(1001);
  // The loop runs in real time while the fake clock stands still, so the ticks after the first
  // expiry see a new period with nothing elapsed.
  loop.RunFor(200ms);
  EXPECT_EQ(expiries, 1);
  fast.Stop();
  clock.Advance(5000);
  loop.RunFor(50ms);
  EXPECT_EQ(expiries, 1) << "a stopped timer does not tick";
}

class SessionIdleTest : public SessionFixture {
 protected:
  static constexpr std::int64_t kThirtyMinutes = 30 * 60 * 1000;
};

TEST_F(SessionIdleTest, ASessionIgnoresAnotherTimer) {
  FakeConnection peer("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(peer);
  TSession* session = module->Sessions()->Find(&peer);
  TConnectionTimeoutTimer other(loop, clock, 5000ms);
  // The session's own period has run out as well, so only the identity of the sender can keep it
  // from reacting.
  clock.Advance(kThirtyMinutes + 1);
  session->TimeoutExpired(other);
  EXPECT_EQ(peer.disconnects, 0);
  EXPECT_EQ(Events(6000).find("timeout"), std::string::npos);
}

TEST_F(SessionIdleTest, AnIdleConnectionIsClosedAfterThirtyMinutes) {
  FakeConnection peer("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(peer);
  TSession* session = module->Sessions()->Find(&peer);
  clock.Advance(kThirtyMinutes);
  session->Timer().CheckTimeout();
  EXPECT_EQ(peer.disconnects, 0);
  clock.Advance(1);
  session->Timer().CheckTimeout();
  EXPECT_EQ(peer.disconnects, 1);
  // The expiry only requests the disconnect and stops the timer; the session stays in the list
  // until TCPServerDisconnect removes it.
  EXPECT_FALSE(session->Timer().Enabled());
  // The listener then ends the connection; its addresses are gone.
  module->TCPServerDisconnect(peer);
  EXPECT_EQ(Events(6000, &peer),
            "[ID] 010.000.000.007:01025 connected to port 06000\r\n"
            "[ID] Connection timeout occured\r\n"
            "[ID] Disconnected\r\n");
  EXPECT_EQ(module->Sessions()->Count(), 0U);
}

TEST_F(SessionIdleTest, ASessionWhoseConnectionIsGoneIsFreedAtOnce) {
  FakeConnection peer("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(peer);
  TSession* session = module->Sessions()->Find(&peer);
  peer.connected = false;
  clock.Advance(kThirtyMinutes + 1);
  // This call frees the session without any TCPServerDisconnect, so the pointer must not be used
  // afterwards.
  session->Timer().CheckTimeout();
  EXPECT_EQ(peer.terminates, 1);
  EXPECT_EQ(module->Sessions()->Count(), 0U);
  EXPECT_EQ(Events(6000, &peer),
            "[ID] 010.000.000.007:01025 connected to port 06000\r\n"
            "[ID] Connection timeout occured\r\n"
            "[ID] Disconnected\r\n");
}

TEST_F(SessionIdleTest, ExecuteRestartsTheIdlePeriod) {
  FakeConnection peer("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(peer);
  TSession* session = module->Sessions()->Find(&peer);
  clock.Advance(kThirtyMinutes - 10);
  Execute(peer, "still here");
  // This is 10 ms past thirty minutes since the connect, but only 20 ms since Execute.
  clock.Advance(20);
  session->Timer().CheckTimeout();
  EXPECT_EQ(peer.disconnects, 0);
}

// Idle reactions on the loop's thread race with connections that end and
// release their sessions on other threads; every reaction must see either a
// session in use or a free one, never one being closed.
TEST_F(SessionIdleTest, IdleReactionsAndReleasesDoNotOverlap) {
  // Assigning alone would build the new server while the old one still existed.
  module.reset();
  settings.TickInterval = 1ms;
  module = std::make_unique<TOrvelTCPServer>(loop, settings);
  std::atomic<bool> done{false};
  // At least 300 rounds, and on until an idle reaction has struck: where
  // the system's timers are coarse, many rounds may pass without one.
  const auto timedOut = [&] { return Events(6000).find("Connection timeout occured") != std::string::npos; };
  std::thread connections([&] {
    // Past round 300 the event log is read only at every 50th round, and 5000 rounds are the
    // limit.
    for (int i = 0; i < 300 || (i < 5000 && (i % 50 != 0 || !timedOut())); ++i) {
      FakeConnection peer("10.0.0.7", 1025, static_cast<std::uint16_t>(6000 + i % 5));
      module->TCPServerConnect(peer);
      clock.Advance(kThirtyMinutes + 1);
      // Pauses of 0 to 1600 microseconds against a 1 ms tick let the idle reaction fall before,
      // during or after the calls that follow.
      std::this_thread::sleep_for(std::chrono::microseconds(i % 5 * 400));
      try {
        Execute(peer, "x");
      } catch (const std::exception&) {
        // closed by its idle reaction already
      }
      clock.Advance(kThirtyMinutes + 1);
      std::this_thread::sleep_for(std::chrono::microseconds(i % 3 * 700));
      module->TCPServerDisconnect(peer);
    }
    done = true;
  });
  while (!done) loop.RunFor(5ms);
  connections.join();
  EXPECT_EQ(module->Sessions()->Count(), 0U);
  EXPECT_TRUE(timedOut());
}

}  // namespace
}  // namespace orvel::test
