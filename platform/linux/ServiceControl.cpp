#include "platform/ServiceControl.h"

#ifndef __linux__
#error "This backend is for Linux"
#endif

#include <systemd/sd-bus.h>
#include <systemd/sd-journal.h>
#include <time.h>

#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/linux/SystemdBus.h"
#include "platform/linux/SystemdUnitState.h"

// The service is a systemd unit. The system manager is asked first, the
// user's own manager when the system manager does not know the unit. Rights
// are checked by systemd (polkit) when a start or stop is requested, not when
// the unit is opened; without a polkit agent to ask, a refusal comes back at
// once.

namespace orvel::platform {
namespace {

constexpr const char* kDestination = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";
constexpr const char* kJobInterface = "org.freedesktop.systemd1.Job";

using Bus = TSdBus;

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

class BusError {
 public:
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error_); }
  sd_bus_error* get() { return &error_; }
  bool IsAccessRefusal() const {
    return sd_bus_error_has_name(&error_, SD_BUS_ERROR_ACCESS_DENIED) ||
           sd_bus_error_has_name(&error_, SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED);
  }

 private:
  sd_bus_error error_{};  // SD_BUS_ERROR_NULL, without its C compound literal
};

std::optional<std::string> StringProperty(sd_bus* bus, const std::string& path, const char* interface,
                                          const char* name) {
  BusError error;
  char* value = nullptr;
  if (sd_bus_get_property_string(bus, kDestination, path.c_str(), interface, name, error.get(), &value) < 0)
    return std::nullopt;
  std::string text(value);
  std::free(value);
  return text;
}

// The object path of the unit, or nothing when the manager does not know it.
std::optional<std::string> LoadedUnitPath(sd_bus* bus, const std::string& unitName) {
  BusError error;
  sd_bus_message* rawReply = nullptr;
  if (sd_bus_call_method(bus, kDestination, kManagerPath, kManagerInterface, "LoadUnit", error.get(), &rawReply,
                         "s", unitName.c_str()) < 0)
    return std::nullopt;
  const Message reply(rawReply);
  const char* path = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &path) < 0) return std::nullopt;
  std::string unitPath(path);
  const std::optional<std::string> loadState = StringProperty(bus, unitPath, kUnitInterface, "LoadState");
  if (!loadState || *loadState == "not-found") return std::nullopt;
  return unitPath;
}

// The type of the job queued on the unit; empty when there is none.
std::string QueuedJobType(sd_bus* bus, const std::string& unitPath) {
  BusError error;
  sd_bus_message* rawReply = nullptr;
  if (sd_bus_get_property(bus, kDestination, unitPath.c_str(), kUnitInterface, "Job", error.get(), &rawReply,
                          "(uo)") < 0)
    return {};
  const Message reply(rawReply);
  std::uint32_t jobId = 0;
  const char* jobPath = nullptr;
  if (sd_bus_message_read(reply.get(), "(uo)", &jobId, &jobPath) < 0 || jobId == 0) return {};
  // The job may have finished in between: then there is none.
  return StringProperty(bus, jobPath, kJobInterface, "JobType").value_or(std::string());
}

std::uint64_t RealtimeMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

struct JournalClose {
  void operator()(sd_journal* journal) const { sd_journal_close(journal); }
};

// The last line the unit's processes wrote to the journal at or after since;
// empty when there is none this user may read.
std::string LastJournalLine(const std::string& unitName, bool userUnit, std::uint64_t since) {
  sd_journal* rawJournal = nullptr;
  if (sd_journal_open(&rawJournal, SD_JOURNAL_LOCAL_ONLY) < 0) return {};
  const std::unique_ptr<sd_journal, JournalClose> journal(rawJournal);
  const std::string match = (userUnit ? "_SYSTEMD_USER_UNIT=" : "_SYSTEMD_UNIT=") + unitName;
  if (sd_journal_add_match(journal.get(), match.data(), match.size()) < 0) return {};
  std::uint64_t written = 0;
  if (sd_journal_seek_tail(journal.get()) < 0 || sd_journal_previous(journal.get()) <= 0 ||
      sd_journal_get_realtime_usec(journal.get(), &written) < 0 || written < since)
    return {};
  const void* data = nullptr;
  size_t length = 0;
  if (sd_journal_get_data(journal.get(), "MESSAGE", &data, &length) < 0) return {};
  constexpr std::string_view kField = "MESSAGE=";
  const std::string_view field(static_cast<const char*>(data), length);
  return field.size() < kField.size() ? std::string() : std::string(field.substr(kField.size()));
}

class SystemdServiceHandle final : public ServiceHandle {
 public:
  SystemdServiceHandle(Bus bus, bool userUnit, std::string unitName, std::string unitPath)
      : bus_(std::move(bus)), userUnit_(userUnit), unitName_(std::move(unitName)), unitPath_(std::move(unitPath)) {}

  std::optional<TServiceStatus> QueryStatus() override {
    SystemdUnitSnapshot unit;
    std::optional<std::string> activeState = StringProperty(bus_.get(), unitPath_, kUnitInterface, "ActiveState");
    if (!activeState) return std::nullopt;
    unit.ActiveState = std::move(*activeState);
    unit.JobType = QueuedJobType(bus_.get(), unitPath_);
    unit.StatusText =
        StringProperty(bus_.get(), unitPath_, kServiceInterface, "StatusText").value_or(std::string());
    BusError error;
    std::int32_t exitStatus = 0;
    if (sd_bus_get_property_trivial(bus_.get(), kDestination, unitPath_.c_str(), kServiceInterface, "ExecMainStatus",
                                    error.get(), 'i', &exitStatus) >= 0)
      unit.ExecMainStatus = exitStatus;
    return ServiceStatusOf(unit);
  }

  // Only what the service wrote after this handle's request counts.
  std::string FailureText() override { return LastJournalLine(unitName_, userUnit_, requestedAt_); }

  bool Start() override {
    const std::optional<TServiceStatus> status = QueryStatus();
    if (!status || status->State != kServiceStopped) return false;
    BusError error;
    requestedAt_ = RealtimeMicroseconds();
    return CallUnitMethod("StartUnit", error);
  }

  bool Stop(std::optional<TServiceStatus>& latest) override {
    const std::optional<TServiceStatus> status = QueryStatus();
    if (status && status->State == kServiceStopped) {
      latest = status;
      return false;
    }
    BusError error;
    requestedAt_ = RealtimeMicroseconds();
    const bool delivered = CallUnitMethod("StopUnit", error);
    // A refusal for lack of rights hands back nothing, as when the service
    // could not be opened for stopping at all.
    if (delivered || !error.IsAccessRefusal()) latest = QueryStatus();
    return delivered;
  }

 private:
  // A start or stop may ask for authorization: an operator without the
  // rights gets the password prompt of the desktop's polkit agent, as with
  // systemctl, instead of a silent refusal.
  bool CallUnitMethod(const char* method, BusError& error) {
    sd_bus_message* rawCall = nullptr;
    if (sd_bus_message_new_method_call(bus_.get(), &rawCall, kDestination, kManagerPath, kManagerInterface, method) <
        0)
      return false;
    const Message call(rawCall);
    if (sd_bus_message_set_allow_interactive_authorization(call.get(), 1) < 0 ||
        sd_bus_message_append(call.get(), "ss", unitName_.c_str(), "replace") < 0)
      return false;
    sd_bus_message* rawReply = nullptr;
    const int result = sd_bus_call(bus_.get(), call.get(), 0, error.get(), &rawReply);
    const Message reply(rawReply);
    return result >= 0;
  }

  Bus bus_;
  bool userUnit_;
  std::string unitName_;
  std::string unitPath_;
  std::uint64_t requestedAt_ = 0;
};

class SystemdServiceControl final : public ServiceControl {
 public:
  std::unique_ptr<ServiceHandle> OpenService(const std::string& machineName, const std::string& serviceName,
                                             ServiceAccess /*access*/) override {
    if (!machineName.empty()) return nullptr;  // only this computer's managers are reachable
    const std::string unitName = UnitNameOf(serviceName);
    for (const bool systemManager : {true, false}) {
      int unreachable = 0;
      Bus bus = OpenServiceManagerBus(!systemManager, unreachable);
      if (!bus) continue;
      if (std::optional<std::string> path = LoadedUnitPath(bus.get(), unitName))
        return std::make_unique<SystemdServiceHandle>(std::move(bus), !systemManager, unitName, std::move(*path));
    }
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<ServiceControl> CreateSystemServiceControl() { return std::make_unique<SystemdServiceControl>(); }

}  // namespace orvel::platform
