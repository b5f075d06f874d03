#include "service/OrvelServer.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/OrvelServerLog.h"
#include "platform/EventLog.h"
#include "platform/ProgramFile.h"
#include "service/OrvelAllowList.h"
#include "service/ZezUtils.h"

namespace orvel {
namespace {

// A port outside the valid range would otherwise be cut to 16 bits and bind
// another port.
std::uint16_t CheckedPort(std::int32_t port) {
  if (port < 1 || port > 65535) {
    throw std::out_of_range("Invalid port " + std::to_string(port) + ": ports range from 1 to 65535");
  }
  return static_cast<std::uint16_t>(port);
}

// Every local IPv4 address when none is configured.
std::uint32_t ListenAddressOf(const TIniFile& configuration) {
  const std::string text = configuration.ReadString(kIniSection, kListenAddressKey, {});
  if (text.empty()) return 0;
  const auto address = ParseIPv4Address(text);
  if (!address) throw std::invalid_argument("Invalid ListenAddress \"" + text + "\": not an IPv4 address");
  return *address;
}

// More ports than this from a value that could not be read are taken for a
// typo, not for the operator's wish.
constexpr std::int64_t kMostPortsFromAnUnreadValue = 10000;

// An integer setting as the start reads it: a value written there that is
// not a number gives the default, and Unreadable says so in the system
// log's words.
struct TStartInteger {
  std::int32_t Value;
  std::optional<std::string> Unreadable;
};

TStartInteger ReadStartInteger(const TIniFile& configuration, std::string_view key, std::int32_t defaultValue) {
  const std::string text = configuration.ReadString(kIniSection, key, {});
  if (text.empty()) return {defaultValue, std::nullopt};
  if (const auto value = TIniFile::ParseInteger(text)) return {*value, std::nullopt};
  return {defaultValue,
          std::string(key) + " value \"" + text + "\" is not a number; using " + std::to_string(defaultValue)};
}

TPeerFilter::SystemLog SystemLogOf(const TServiceSettings& settings) {
  if (settings.SystemLog) return settings.SystemLog;
  return [](std::string_view message) { platform::WriteEventLogError(kServiceName, message); };
}

}  // namespace

std::string ListeningText(const platform::TcpServer& server) {
  std::string text;
  if (server.Bindings.size() > 1) {
    text = "ports " + std::to_string(server.Bindings.front()) + " to " + std::to_string(server.Bindings.back());
  } else {
    text = "port " + std::to_string(server.Bindings.empty() ? server.DefaultPort : server.Bindings.front());
  }
  if (server.ListenAddress == 0) return text + " of every local IPv4 address";
  const std::uint32_t a = server.ListenAddress;
  return text + " of " + std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
         std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

std::string ServiceFailureText(std::string_view action, std::string_view message) {
  std::string text = "Service failed on ";
  text.append(action).append(": ").append(message);
  return text;
}

TOrvelTCPServer::TOrvelTCPServer(platform::EventLoop& mainLoop, TServiceSettings settings)
    : mainLoop_(mainLoop),
      settings_(std::move(settings)),
      iniFileName_(platform::ChangeExtension(settings_.ProgramFileName, std::string(kIniExtension))),
      configuration_(iniFileName_),
      systemLog_(SystemLogOf(settings_)),
      notices_(*settings_.Clock),
      peerFilter_(*settings_.Clock, systemLog_) {
  ServiceCreate();
}

TOrvelTCPServer::~TOrvelTCPServer() {
  try {
    ServiceDestroy();
  } catch (const std::exception&) {
    // Only the deactivation's time-out can get here, and the listener has
    // been torn down regardless.
  }
}

void TOrvelTCPServer::ServiceCreate() {
  stopping_ = false;
  TSessionSettings sessionSettings;
  sessionSettings.ProgramDir = platform::DirectoryOf(settings_.ProgramFileName);
  sessionSettings.TimerLoop = &mainLoop_;
  sessionSettings.Clock = settings_.Clock;
  sessionSettings.TickInterval = settings_.TickInterval;
  sessionSettings.IdleTimeout = settings_.IdleTimeout;
  sessionSettings.ReportUnopened = [this](const TConnection& connection, const std::string& fileName,
                                          const std::exception& failure, TUnopenedOutcome outcome) {
    ReportUnopened(connection, fileName, failure,
                   outcome == TUnopenedOutcome::Refused ? "the connection is reset so that its sender keeps the job"
                                                        : "the printout is recorded without it");
  };
  sessions_ = std::make_unique<TSessions>(std::move(sessionSettings));

  platform::TcpServerHandlers handlers;
  handlers.OnConnect = [this](TConnection& c) { TCPServerConnect(c); };
  handlers.OnExecute = [this](TConnection& c) { TCPServerExecute(c); };
  handlers.OnDisconnect = [this](TConnection& c) { TCPServerDisconnect(c); };
  handlers.OnException = [this](TConnection& c, platform::TcpEvent event, std::uint16_t port,
                                std::string_view message) { ReportHandlerFailure(c, event, port, message); };
  tcpServer_ = std::make_unique<platform::TcpServer>(std::move(handlers), settings_.ListenerThreads);
  tcpServer_->ReadTimeout = settings_.ReadTimeout;
}

void TOrvelTCPServer::ServiceStart() {
  tcpServer_->Deactivate();
  const TIniFile configuration = configuration_.Current();
  // A list that cannot be read must not leave the ports open to everyone.
  TPeerFilter::CheckList(configuration);
  // Read for every connection; a value that cannot be read is told once, here.
  TellUnreadable(ReadStartInteger(configuration, kCreateLogKey, kDefaultCreateLog ? 1 : 0).Unreadable);
  TellUnreadable(ReadStartInteger(configuration, kJobIndexKey, kDefaultJobIndex ? 1 : 0).Unreadable);
  ConfigureBindings(configuration);
  tcpServer_->Activate();
}

void TOrvelTCPServer::TellUnreadable(const std::optional<std::string>& unreadable) {
  if (unreadable) systemLog_(*unreadable);
}

void TOrvelTCPServer::ConfigureBindings(const TIniFile& ini) {
  tcpServer_->ListenAddress = ListenAddressOf(ini);
  const TStartInteger first = ReadStartInteger(ini, kPortMinKey, kDefaultPortMin);
  const TStartInteger last = ReadStartInteger(ini, kPortMaxKey, kDefaultPortMax);
  TellUnreadable(first.Unreadable);
  TellUnreadable(last.Unreadable);
  const std::int32_t portMin = first.Value;
  const std::int32_t portMax = last.Value;
  tcpServer_->Bindings.clear();
  if (portMax > portMin) {
    CheckedPort(portMin);
    CheckedPort(portMax);
    const std::int64_t count = std::int64_t{portMax} - portMin + 1;
    if (count > kMostPortsFromAnUnreadValue && (first.Unreadable || last.Unreadable)) {
      throw std::invalid_argument(*(first.Unreadable ? first : last).Unreadable + " would listen on " +
                                  std::to_string(count) + " ports, " + std::to_string(portMin) + " to " +
                                  std::to_string(portMax) + "; write the value as a number");
    }
    tcpServer_->Bindings.reserve(static_cast<std::size_t>(count));
    for (std::int32_t port = portMin; port <= portMax; ++port) tcpServer_->Bindings.push_back(CheckedPort(port));
  } else {
    const TStartInteger port = ReadStartInteger(ini, kPortKey, portMin);
    TellUnreadable(port.Unreadable);
    tcpServer_->DefaultPort = CheckedPort(port.Value);
  }
}

void TOrvelTCPServer::ServiceStop() {
  stopping_ = true;
  tcpServer_->Deactivate();
  sessions_->CloseKeptFiles();
}

void TOrvelTCPServer::ServiceDestroy() {
  if (!tcpServer_) return;
  std::exception_ptr failure;
  try {
    tcpServer_->Deactivate();
  } catch (...) {
    failure = std::current_exception();
  }
  // Every connection handler has finished once the listener is gone, so the
  // registry can go.
  tcpServer_.reset();
  sessions_.reset();
  if (failure) std::rethrow_exception(failure);
}

void TOrvelTCPServer::TCPServerConnect(TConnection& connection) {
  if (stopping_) {
    connection.Disconnect();
    return;
  }
  const TIniFile configuration = configuration_.Current();
  if (const auto refusal = peerFilter_.Refusal(connection.PeerAddress(), configuration)) {
    Refuse(connection, *refusal, configuration);
    return;
  }
  try {
    sessions_->Add(&connection, configuration);
  } catch (const EPrintoutUnopened&) {
    // Reported already. A reset, unlike a close, tells the sender that the
    // job was not taken, so that it keeps the job and tries again.
    connection.Reset();
  }
}

void TOrvelTCPServer::Refuse(TConnection& connection, std::string_view reason, const TIniFile& configuration) {
  // Written while the connection still has its addresses; closed also when
  // the event cannot be written.
  try {
    if (configuration.ReadBool(kIniSection, kCreateLogKey, kDefaultCreateLog)) {
      sessions_->LogEventOf(connection, EventPeerText(connection) + " refused on port " +
                                            PadNumber(connection.LocalPort(), 5, '0') + ": " + std::string(reason));
    }
  } catch (const EInOutError& e) {
    const std::string directory = platform::DirectoryOf(settings_.ProgramFileName);
    ReportUnopened(connection, PortFilesOf(directory, connection.LocalPort()).EventLog, e, "the refusal is not in it");
  } catch (...) {
    connection.Disconnect();
    throw;
  }
  connection.Disconnect();
}

namespace {

std::string PortText(std::uint16_t port) { return "Port " + PadNumber(port, 5, '0') + ": "; }

// The peer as the system log names it, or nothing once it is gone.
std::string PeerText(const TConnection& connection) {
  try {
    return " from " + connection.PeerAddress() + ":" + std::to_string(connection.PeerPort());
  } catch (const std::exception&) {
    return {};
  }
}

std::string_view FileRoleOf(std::string_view fileName) {
  if (fileName.ends_with(kPrintoutExtension)) return "the printout";
  if (fileName.ends_with(kEventLogExtension)) return "the event log";
  return "the job index";
}

// The writer's message and the system's own words for its code.
std::string ReasonOf(const std::exception& failure) {
  std::string reason = failure.what();
  if (const auto* io = dynamic_cast<const EInOutError*>(&failure)) {
    const std::string systemText = SystemErrorText(io->ErrorCode);
    if (!systemText.empty() && systemText != reason) reason += " (" + systemText + ")";
  }
  return reason;
}

}  // namespace

void TOrvelTCPServer::ReportUnopened(const TConnection& connection, const std::string& fileName,
                                     const std::exception& failure, std::string_view outcome) noexcept {
  try {
    const std::uint16_t port = connection.LocalPort();
    Notice(PortText(port) + fileName,
           PortText(port) + "cannot open " + std::string(FileRoleOf(fileName)) + " " + fileName + ": " +
               ReasonOf(failure) + "; " + std::string(outcome) + " (connection" + PeerText(connection) + ")");
  } catch (const std::exception&) {
    // Only a failure to build the text can get here; the connection's own
    // path goes on regardless.
  }
}

void TOrvelTCPServer::ReportHandlerFailure(TConnection& connection, platform::TcpEvent event, std::uint16_t localPort,
                                           std::string_view message) noexcept {
  static constexpr std::string_view kWhat[] = {"the connection%s is reset unrecorded: ",
                                               "recording the connection%s failed, and it is closed: ",
                                               "ending the connection%s failed: "};
  try {
    std::string what(kWhat[static_cast<int>(event)]);
    what.replace(what.find("%s"), 2, PeerText(connection));
    Notice(PortText(localPort) + std::to_string(static_cast<int>(event)),
           PortText(localPort) + what + std::string(message));
  } catch (const std::exception&) {
    // As in ReportUnopened.
  }
}

void TOrvelTCPServer::Notice(const std::string& key, const std::string& text) noexcept {
  try {
    const auto heldBack = notices_.Admit(key);
    if (!heldBack) return;
    systemLog_(*heldBack == 0 ? text
                              : text + "; " + std::to_string(*heldBack) + " more like it since the last such line");
  } catch (const std::exception&) {
    // The system log never fails; only memory for the text can.
  }
}

void TOrvelTCPServer::TCPServerExecute(TConnection& connection) {
  TSession* session = TSessions::Carried(connection);
  // A connection whose session went to a newer connection on the port must
  // not reach the port's files.
  if (session == nullptr || !session->Record(connection)) connection.Disconnect();
}

void TOrvelTCPServer::TCPServerDisconnect(TConnection& connection) {
  if (!sessions_) return;
  const TSessionEnding ending = stopping_                    ? TSessionEnding::Stopped
                               : connection.ReadTimedOut() ? TSessionEnding::Timeout
                                                           : TSessionEnding::Closed;
  sessions_->Remove(&connection, ending);
}

}  // namespace orvel
