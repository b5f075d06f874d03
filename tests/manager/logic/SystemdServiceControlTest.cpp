// The systemd backend of the service control against stand-in systemd
// managers: private D-Bus daemons, one as the system bus and one as the
// user's, on which this test plays org.freedesktop.systemd1.

#include <gtest/gtest.h>

#include <signal.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/ServiceControl.h"
#include "platform/linux/SystemdUnitState.h"

namespace orvel::test {
namespace {

using namespace platform;

constexpr const char* kUnitPath = "/org/freedesktop/systemd1/unit/OrvelTCPServer_2eservice";
// LoadUnit gives a path even for an unknown unit, as systemd does; only the LoadState read there
// says that it was not found.
constexpr const char* kMissingPath = "/org/freedesktop/systemd1/unit/missing";
// The 7 matches the job id that the Job property reports while a job is queued.
constexpr const char* kJobPath = "/org/freedesktop/systemd1/job/7";

struct FakeUnit {
  std::string ActiveState = "inactive";
  // Empty means that no job is queued; otherwise "start" or "stop".
  std::string JobType;
  std::string StatusText;
};

// A private bus daemon with a stand-in systemd manager on it, served by a
// thread of its own.
class FakeSystemd {
 public:
  explicit FakeSystemd(bool knowsUnit) : knowsUnit_(knowsUnit) {
    // With --fork the daemon goes on in the background while the started process ends, so pclose
    // below does not wait for the daemon itself. Address and process id come on standard output,
    // one line each, and are read in that order.
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (out == nullptr) return;
    char address[512] = {}, pid[32] = {};
    if (std::fgets(address, sizeof address, out) != nullptr && std::fgets(pid, sizeof pid, out) != nullptr) {
      Address = address;
      while (!Address.empty() && Address.back() == '\n') Address.pop_back();
      daemonPid_ = std::atoi(pid);
    }
    pclose(out);
    // The process id is kept even when serving fails, so the destructor still ends the daemon.
    if (Address.empty() || !Serve()) Address.clear();
  }

  ~FakeSystemd() {
    // The order matters: the thread uses the bus until it has been joined, so the connection is
    // released only afterwards, and the daemon is ended last. The thread notices the flag after at
    // most one 50 ms wait once its current work is done.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    // The check keeps out -1, the value without a daemon, and 0, which atoi gives for unreadable
    // text. To kill, these mean every process it may signal and the caller's own process group.
    if (daemonPid_ > 0) kill(daemonPid_, SIGTERM);
  }

  void Set(FakeUnit unit) {
    std::lock_guard guard(lock_);
    unit_ = std::move(unit);
  }
  int StartCalls() {
    std::lock_guard guard(lock_);
    return startCalls_;
  }
  int StopCalls() {
    std::lock_guard guard(lock_);
    return stopCalls_;
  }
  // Start and stop requests that did not allow the manager to ask for
  // authorization.
  int CallsWithoutInteractiveAuthorization() {
    std::lock_guard guard(lock_);
    return callsWithoutInteractiveAuthorization_;
  }
  // Atomic because the test thread sets it while the serving thread reads it without the lock.
  std::atomic<bool> RefuseRights{false};
  std::string Address;

 private:
  bool Serve() {
    // Marking the connection as a bus client makes it greet the daemon and receive a unique name,
    // which it needs before it can claim a well-known one. After a failure the destructor releases
    // bus_.
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, Address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
        sd_bus_start(bus_) < 0)
      return false;
    // The tables are static because sd-bus goes on using them after registration. The unprivileged
    // flag turns off sd-bus's own check of the caller's privileges, so RefuseRights alone decides
    // about refusals.
    static const sd_bus_vtable manager[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("LoadUnit", "s", "o", &FakeSystemd::LoadUnit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("StartUnit", "ss", "o", &FakeSystemd::StartUnit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("StopUnit", "ss", "o", &FakeSystemd::StopUnit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    // The offsets are 0, so each getter receives the FakeSystemd pointer given at registration.
    // The same table serves the known and the missing path.
    static const sd_bus_vtable unit[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("LoadState", "s", &FakeSystemd::LoadState, 0, 0),
        SD_BUS_PROPERTY("ActiveState", "s", &FakeSystemd::ActiveState, 0, 0),
        SD_BUS_PROPERTY("Job", "(uo)", &FakeSystemd::Job, 0, 0),
        SD_BUS_VTABLE_END};
    static const sd_bus_vtable service[] = {
        SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("StatusText", "s", &FakeSystemd::StatusText, 0, 0),
        SD_BUS_VTABLE_END};
    static const sd_bus_vtable job[] = {
        SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("JobType", "s", &FakeSystemd::JobType, 0, 0), SD_BUS_VTABLE_END};
    // The name is requested last, so that once a client can find the manager by it, all objects
    // are already in place.
    const bool added =
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                 manager, this) >= 0 &&
        sd_bus_add_object_vtable(bus_, nullptr, kUnitPath, "org.freedesktop.systemd1.Unit", unit, this) >= 0 &&
        sd_bus_add_object_vtable(bus_, nullptr, kMissingPath, "org.freedesktop.systemd1.Unit", unit, this) >= 0 &&
        sd_bus_add_object_vtable(bus_, nullptr, kUnitPath, "org.freedesktop.systemd1.Service", service, this) >= 0 &&
        sd_bus_add_object_vtable(bus_, nullptr, kJobPath, "org.freedesktop.systemd1.Job", job, this) >= 0 &&
        sd_bus_request_name(bus_, "org.freedesktop.systemd1", 0) >= 0;
    if (!added) return false;
    // Started only after all setup calls, so the connection is never used by two threads at once.
    thread_ = std::thread([this] {
      while (!stop_) {
        // A positive result means that something was handled and more may be queued, so the loop
        // empties the queue before it waits.
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        // The timeout is in microseconds: 50 ms, which bounds how long an idle thread takes to see
        // stop_.
        sd_bus_wait(bus_, 50000);
      }
    });
    return true;
  }

  static FakeSystemd& Self(void* userdata) { return *static_cast<FakeSystemd*>(userdata); }

  static int LoadUnit(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    const char* name = nullptr;
    // A negative errno returned from a handler makes sd-bus send the caller an error reply.
    if (sd_bus_message_read(call, "s", &name) < 0) return -EINVAL;
    const bool known = Self(userdata).knowsUnit_ && std::string(name) == "OrvelTCPServer.service";
    // The _2e in the known path is the escaped dot of the unit name, since a D-Bus path element
    // allows only letters, digits and underscores.
    return sd_bus_reply_method_return(call, "o", known ? kUnitPath : kMissingPath);
  }

  static int Request(sd_bus_message* call, void* userdata, bool start) {
    FakeSystemd& self = Self(userdata);
    // Counted before the refusal below, so that refused requests are checked for the flag too. The
    // guard ends with this block; the mutex is not recursive and is locked again further down.
    if (sd_bus_message_get_allow_interactive_authorization(call) <= 0) {
      std::lock_guard guard(self.lock_);
      self.callsWithoutInteractiveAuthorization_++;
    }
    // A refusal leaves the unit and the start and stop counters as they were.
    if (self.RefuseRights)
      return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED, "not allowed");
    {
      std::lock_guard guard(self.lock_);
      (start ? self.startCalls_ : self.stopCalls_)++;
      // The unit jumps straight to its final state with no job queued, so a query after the reply
      // already sees the service running or stopped.
      self.unit_ = start ? FakeUnit{"active", "", "RUNNING; checkpoint=0; waithint=0"}
                         : FakeUnit{"inactive", "", "STOPPED; checkpoint=0; waithint=0"};
    }
    return sd_bus_reply_method_return(call, "o", kJobPath);
  }
  static int StartUnit(sd_bus_message* call, void* userdata, sd_bus_error*) { return Request(call, userdata, true); }
  static int StopUnit(sd_bus_message* call, void* userdata, sd_bus_error*) { return Request(call, userdata, false); }

  // The member pointer selects the field to send. The lock is held until the text has been copied
  // into the reply, as Set may replace the unit at any moment.
  static int AppendString(sd_bus_message* reply, void* userdata, std::string FakeUnit::*field) {
    FakeSystemd& self = Self(userdata);
    std::lock_guard guard(self.lock_);
    return sd_bus_message_append(reply, "s", (self.unit_.*field).c_str());
  }
  // Decided by the object path alone, since both paths share one table and one FakeSystemd.
  static int LoadState(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void*,
                       sd_bus_error*) {
    return sd_bus_message_append(reply, "s", std::string(path) == kUnitPath ? "loaded" : "not-found");
  }
  static int ActiveState(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                         sd_bus_error*) {
    return AppendString(reply, userdata, &FakeUnit::ActiveState);
  }
  static int StatusText(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                        sd_bus_error*) {
    return AppendString(reply, userdata, &FakeUnit::StatusText);
  }
  static int JobType(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                     sd_bus_error*) {
    return AppendString(reply, userdata, &FakeUnit::JobType);
  }
  static int Job(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                 sd_bus_error*) {
    FakeSystemd& self = Self(userdata);
    std::lock_guard guard(self.lock_);
    // Without a job the reply is id 0 and path "/", because a D-Bus object path cannot be empty.
    // With one, the path leads to the object whose JobType tells start from stop.
    const bool queued = !self.unit_.JobType.empty();
    return sd_bus_message_append(reply, "(uo)", queued ? 7u : 0u, queued ? kJobPath : "/");
  }

  // Never changes after construction, so the serving thread reads it without the lock.
  const bool knowsUnit_;
  pid_t daemonPid_ = -1;
  sd_bus* bus_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  // Guards unit_ and the three counters below.
  std::mutex lock_;
  FakeUnit unit_;
  int startCalls_ = 0;
  int stopCalls_ = 0;
  int callsWithoutInteractiveAuthorization_ = 0;
};

class SystemdServiceControl : public ::testing::Test {
 protected:
  // A null manager becomes an address where nothing listens, so connecting to that bus fails. The
  // tests call this repeatedly with the same control, which relies on the backend taking the
  // addresses when it opens a service and not when it is created.
  void Use(const FakeSystemd* system, const FakeSystemd* user) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", system ? system->Address.c_str() : "unix:path=/nonexistent/bus", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", user ? user->Address.c_str() : "unix:path=/nonexistent/bus", 1);
  }
  static void SkipWithoutDaemon(const FakeSystemd& fake) {
    if (fake.Address.empty()) GTEST_SKIP() << "dbus-daemon is not available to stand in for systemd";
  }
  // Opens a new handle each time, so every call reads the current state. A service that cannot be
  // opened and a status that cannot be read both come back empty.
  std::optional<TServiceStatus> Query() {
    const auto handle = control->OpenService("", "OrvelTCPServer", ServiceAccess::Query);
    return handle ? handle->QueryStatus() : std::nullopt;
  }

  std::unique_ptr<ServiceControl> control = CreateSystemServiceControl();
};

TEST_F(SystemdServiceControl, ReadsTheStateOfTheUnitFromTheSystemManager) {
  FakeSystemd system(true);
  SkipWithoutDaemon(system);
  Use(&system, nullptr);
  // A queued job outweighs the active state: inactive with a start job is start pending, and
  // active with a stop job is stop pending even though the text still says RUNNING. Without a job,
  // the text tells paused from running within active.
  const std::pair<FakeUnit, int> cases[] = {
      {{"inactive", "", ""}, kServiceStopped},
      {{"inactive", "start", ""}, kServiceStartPending},
      {{"activating", "start", "START PENDING; checkpoint=2; waithint=4000"}, kServiceStartPending},
      {{"active", "", "RUNNING; checkpoint=0; waithint=0"}, kServiceRunning},
      {{"active", "", "PAUSED; checkpoint=0; waithint=0"}, kServicePaused},
      {{"active", "stop", "RUNNING"}, kServiceStopPending},
      {{"failed", "", ""}, kServiceStopped},
  };
  for (const auto& [unit, state] : cases) {
    SCOPED_TRACE(unit.ActiveState + " " + unit.JobType + " " + unit.StatusText);
    system.Set(unit);
    const std::optional<TServiceStatus> status = Query();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->State, state);
  }
  system.Set({"activating", "start", "START PENDING; checkpoint=2; waithint=4000"});
  EXPECT_EQ(Query()->CheckPoint, 2u);
  EXPECT_EQ(Query()->WaitHint, 4000u);
}

TEST_F(SystemdServiceControl, AsksTheUsersManagerWhenTheSystemDoesNotKnowTheUnit) {
  // This manager answers LoadUnit with the missing path, so the backend has to go on to the user's
  // bus.
  FakeSystemd system(false);
  FakeSystemd user(true);
  SkipWithoutDaemon(system);
  SkipWithoutDaemon(user);
  user.Set({"active", "", "RUNNING; checkpoint=0; waithint=0"});
  Use(&system, &user);
  ASSERT_TRUE(Query());
  EXPECT_EQ(Query()->State, kServiceRunning);

  Use(&system, nullptr);
  EXPECT_EQ(control->OpenService("", "OrvelTCPServer", ServiceAccess::Query), nullptr);
  Use(nullptr, nullptr);
  EXPECT_EQ(control->OpenService("", "OrvelTCPServer", ServiceAccess::Query), nullptr);
  // Both managers can be reached again, so only the host name can be the reason for the empty
  // handle below.
  Use(&system, &user);
  EXPECT_EQ(control->OpenService("other-host", "OrvelTCPServer", ServiceAccess::Query), nullptr);
}

TEST_F(SystemdServiceControl, StartsOnlyAStoppedServiceAndStopsOnlyARunningOne) {
  FakeSystemd system(true);
  SkipWithoutDaemon(system);
  Use(&system, nullptr);

  system.Set({"active", "", "RUNNING"});
  // Refused by the backend itself on seeing the unit active; the counter shows that no request was
  // sent.
  EXPECT_FALSE(control->OpenService("", "OrvelTCPServer", ServiceAccess::Start)->Start());
  EXPECT_EQ(system.StartCalls(), 0);

  std::optional<TServiceStatus> latest;
  EXPECT_TRUE(control->OpenService("", "OrvelTCPServer", ServiceAccess::Stop)->Stop(latest));
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->State, kServiceStopped);
  EXPECT_EQ(system.StopCalls(), 1);

  // Emptied so that the status checked next must come from the second stop and not from the first.
  latest.reset();
  EXPECT_FALSE(control->OpenService("", "OrvelTCPServer", ServiceAccess::Stop)->Stop(latest));
  ASSERT_TRUE(latest) << "a refused stop hands back the stopped status";
  EXPECT_EQ(latest->State, kServiceStopped);
  EXPECT_EQ(system.StopCalls(), 1);

  EXPECT_TRUE(control->OpenService("", "OrvelTCPServer", ServiceAccess::Start)->Start());
  EXPECT_EQ(system.StartCalls(), 1);
  EXPECT_EQ(Query()->State, kServiceRunning);
  EXPECT_EQ(system.CallsWithoutInteractiveAuthorization(), 0) << "a start or stop that the operator could not be asked to authorize";
}

TEST_F(SystemdServiceControl, ARefusalForLackOfRightsReturnsAtOnceWithNothingHandedBack) {
  FakeSystemd system(true);
  SkipWithoutDaemon(system);
  Use(&system, nullptr);
  system.RefuseRights = true;
  // The state has to suit each request, stopped for the start and running for the stop, or the
  // backend would refuse it before asking the manager.
  system.Set({"inactive", "", ""});
  EXPECT_FALSE(control->OpenService("", "OrvelTCPServer", ServiceAccess::Start)->Start());
  system.Set({"active", "", "RUNNING"});
  std::optional<TServiceStatus> latest;
  EXPECT_FALSE(control->OpenService("", "OrvelTCPServer", ServiceAccess::Stop)->Stop(latest));
  // Nothing handed back sets this apart from stopping a service that is already stopped, which
  // hands back STOPPED and which the window's logic takes as success.
  EXPECT_FALSE(latest);
  EXPECT_EQ(system.CallsWithoutInteractiveAuthorization(), 0);
}

TEST(SystemdUnitState, MapsActiveStateJobAndStatusText) {
  // The fourth snapshot field is the exit status, passed on only for a failed unit: 98 with
  // "failed" is kept, with "inactive" it becomes 0. Check-point and hint count only if the text's
  // state fits the unit's: STOP PENDING with 7 and 9000 under a start job yields 0 and the default
  // hint. Each number is read by itself, so waithint=x keeps check-point 2. The state text must
  // match as a whole, so PAUSED FOREVER leaves an active unit running, and an unknown active state
  // gives no status.
  struct {
    SystemdUnitSnapshot unit;
    std::optional<TServiceStatus> status;
  } const cases[] = {
      {{"inactive", "", ""}, TServiceStatus{kServiceStopped, 0, 0}},
      {{"failed", "", "STOPPED; checkpoint=0; waithint=0"}, TServiceStatus{kServiceStopped, 0, 0}},
      {{"failed", "", "", 98}, TServiceStatus{kServiceStopped, 0, 0, 98}},  // the failed start's exit status
      {{"inactive", "", "", 98}, TServiceStatus{kServiceStopped, 0, 0}},    // stopped later without a failure
      {{"inactive", "start", ""}, TServiceStatus{kServiceStartPending, 0, kDefaultWaitHint}},
      {{"activating", "start", "START PENDING; checkpoint=3; waithint=2000"},
       TServiceStatus{kServiceStartPending, 3, 2000}},
      {{"activating", "start", "STOP PENDING; checkpoint=7; waithint=9000"},  // left over from the last stop
       TServiceStatus{kServiceStartPending, 0, kDefaultWaitHint}},
      {{"active", "", "RUNNING; checkpoint=0; waithint=0"}, TServiceStatus{kServiceRunning, 0, 0}},
      {{"active", "stop", "RUNNING"}, TServiceStatus{kServiceStopPending, 0, kDefaultWaitHint}},
      {{"deactivating", "stop", "STOP PENDING; checkpoint=2; waithint=x"},
       TServiceStatus{kServiceStopPending, 2, kDefaultWaitHint}},
      {{"active", "", "PAUSED; checkpoint=0; waithint=0"}, TServiceStatus{kServicePaused, 0, 0}},
      {{"active", "", "PAUSE PENDING; checkpoint=1; waithint=300"}, TServiceStatus{kServicePausePending, 1, 300}},
      {{"reloading", "", "CONTINUE PENDING; checkpoint=4; waithint=100"},
       TServiceStatus{kServiceContinuePending, 4, 100}},
      {{"active", "", "PAUSED FOREVER"}, TServiceStatus{kServiceRunning, 0, 0}},
      {{"maintenance", "", ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit.ActiveState + " / " + c.unit.JobType + " / " + c.unit.StatusText);
    const std::optional<TServiceStatus> status = ServiceStatusOf(c.unit);
    ASSERT_EQ(status.has_value(), c.status.has_value());
    // Both are empty here, as the assertion above has shown, so there are no fields to compare.
    if (!status) continue;
    EXPECT_EQ(status->State, c.status->State);
    EXPECT_EQ(status->CheckPoint, c.status->CheckPoint);
    EXPECT_EQ(status->WaitHint, c.status->WaitHint);
    EXPECT_EQ(status->ExitCode, c.status->ExitCode);
  }
  EXPECT_EQ(UnitNameOf("OrvelTCPServer"), "OrvelTCPServer.service");
}

}  // namespace
}  // namespace orvel::test
