#include "service/OrvelSession.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/IniFile.h"
#include "service/ZezUtils.h"

namespace orvel {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr const char* kSection = "Communication";

std::string_view DropFinalCrLf(std::string_view text) {
  if (text.size() > 2 && text.ends_with(kCrLf)) text.remove_suffix(2);
  return text;
}

}  // namespace

std::string FormatIPAddress(std::string_view address) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = address.find('.', start);
    if (dot == std::string_view::npos) {
      // A dot at the very end adds no part.
      if (start < address.size() || parts.empty()) parts.push_back(address.substr(start));
      break;
    }
    parts.push_back(address.substr(start, dot - start));
    start = dot + 1;
  }
  if (parts.size() < 4) throw std::invalid_argument("Not an IPv4 address: " + std::string(address));
  std::string result;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) result += '.';
    result += PadString(parts[i], 3, 1, '0');
  }
  return result;
}

void ConvertLineEnds(std::string_view text, std::string& out) {
  // Sized once, then filled line by line: the hot path of every chunk.
  const auto lineFeeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  const std::size_t start = out.size();
  out.resize(start + text.size() + lineFeeds);
  char* to = out.data() + start;
  while (true) {
    const auto lf = text.find('\n');
    if (lf == std::string_view::npos) break;
    to = std::copy_n(text.data(), lf, to);
    *to++ = '\r';
    *to++ = '\n';
    text.remove_prefix(lf + 1);
  }
  std::copy(text.begin(), text.end(), to);
}

// One conversion buffer per thread rather than per session: it grows to the
// largest chunk, and there are far fewer threads than sessions.
static std::string& ConversionBuffer() {
  thread_local std::string buffer;
  return buffer;
}

// --- TConnectionTimeoutTimer ---

TConnectionTimeoutTimer::TConnectionTimeoutTimer(platform::EventLoop& loop, const platform::MonotonicClock& clock,
                                                 std::chrono::milliseconds tickInterval)
    : clock_(clock), startTick_(clock.NowMilliseconds()), tickTimer_(loop, tickInterval, [this] { CheckTimeout(); }) {}

bool TConnectionTimeoutTimer::Enabled() const { return tickTimer_.Enabled(); }

void TConnectionTimeoutTimer::SetEnabled(bool value) {
  if (value == Enabled()) return;
  if (value) startTick_ = clock_.NowMilliseconds();
  tickTimer_.SetEnabled(value);
}

bool TConnectionTimeoutTimer::Expired() const {
  return Enabled() && clock_.NowMilliseconds() - startTick_ > timeout_;
}

void TConnectionTimeoutTimer::CheckTimeout() {
  // The clock is monotonic and 64 bits wide: an idle period cannot span a
  // wrap of the count.
  const std::int64_t elapsed = clock_.NowMilliseconds() - startTick_;
  if (elapsed > timeout_ && onTimeout_) {
    onTimeout_(*this);
    startTick_ = clock_.NowMilliseconds();
  }
}

// --- TSession ---

TSession::TSession(const TSessionSettings& settings)
    : Timer(*settings.TimerLoop, *settings.Clock, settings.TickInterval) {
  Timer.SetTimeout(settings.IdleTimeout);
  Timer.SetOnTimeout([this](TConnectionTimeoutTimer& sender) { TimeoutExpired(sender); });
  Reset();
}

TSession::Use TSession::UseBy(const TConnection* connection) {
  Use use;
  use.lock_ = std::unique_lock(UseLock);
  if (connection == nullptr || Thread != connection) use.lock_.unlock();
  return use;
}

void TSession::Reset() {
  Timer.Stop();
  eventCopyFailure_ = nullptr;
  std::exception_ptr failure;
  for (auto* log : {&EventLog, &DataLog}) {
    if (!*log) continue;
    try {
      (*log)->Close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    log->reset();
  }
  Thread = nullptr;
  if (failure) std::rethrow_exception(failure);
}

std::string_view TSession::ReadData(std::int32_t /*timeoutSeconds*/, std::int32_t maxLength) {
  if (Thread == nullptr || !Thread->Connected()) {
    throw std::runtime_error("Error in Read function\r\nTCP/IP connection not assigned");
  }
  // The listener waits up to the read time-out for one receive before every
  // execute call; an empty buffer here means that wait ended empty.
  const std::string_view buffered = Thread->Buffered();
  if (buffered.empty()) throw platform::ReadTimeoutError();
  const auto count = std::min(buffered.size(), static_cast<std::size_t>(std::max(maxLength, 0)));
  const std::string_view chunk = buffered.substr(0, count);  // valid until the next receive
  Thread->Consume(count);
  if (EventLog) {
    std::string& converted = ConversionBuffer();
    converted.clear();
    ConvertLineEnds(chunk, converted);
    // A failing copy must not cost the printout its chunk: WriteData records
    // the chunk first and raises this failure afterwards.
    try {
      LogEvent(converted);
    } catch (...) {
      eventCopyFailure_ = std::current_exception();
    }
  }
  return chunk;
}

void TSession::WriteData(std::string_view text) {
  if (!DataLog) throw std::runtime_error("The session has no printout file");
  std::string& converted = ConversionBuffer();
  converted.clear();
  ConvertLineEnds(text, converted);
  const auto eventCopyFailure = std::exchange(eventCopyFailure_, nullptr);
  DataLog->AddLine(converted, true);
  if (eventCopyFailure) std::rethrow_exception(eventCopyFailure);
}

void TSession::LogEvent(std::string_view text) {
  text = DropFinalCrLf(text);
  if (!EventLog) return;
  std::string line;
  line.reserve(text.size() + 24);
  line.append("[").append(Identifier()).append("] ").append(text);
  EventLog->AddLine(line, false);
}

std::string TSession::Identifier() const {
  char digits[2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(digits, sizeof digits, "%08" PRIXPTR, reinterpret_cast<std::uintptr_t>(Thread));
  return digits;
}

void TSession::LogConnected() {
  if (Thread == nullptr) throw std::runtime_error("TCP/IP connection not assigned");
  LogEvent(FormatIPAddress(Thread->PeerAddress()) + ":" + PadNumber(Thread->PeerPort(), 5, '0') +
           " connected to port " + PadNumber(Thread->LocalPort(), 5, '0'));
}

void TSession::LogDisconnected() {
  std::string text;
  try {
    if (Thread == nullptr) throw std::runtime_error("TCP/IP connection not assigned");
    text = FormatIPAddress(Thread->PeerAddress()) + ":" + PadNumber(Thread->PeerPort(), 5, '0') +
           " disconnected from port " + PadNumber(Thread->LocalPort(), 5, '0');
  } catch (const std::exception&) {
    text = "Disconnected";
  }
  LogEvent(text);
}

void TSession::TimeoutExpired(TConnectionTimeoutTimer& sender) {
  TSessions* registry = nullptr;
  std::uint64_t generation = 0;
  {
    const std::lock_guard use(UseLock);
    // A period restarted or a session released since the tick looked is not
    // expired any more.
    if (&sender != &Timer || !Timer.Expired()) return;
    LogEvent("Connection timeout occured");
    Timer.Stop();
    if (Thread == nullptr) return;
    if (Thread->Connected()) {
      Thread->Disconnect();  // its disconnect handler logs and removes
      return;
    }
    Thread->Terminate();
    LogDisconnected();
    registry = Sessions;
    generation = Generation;
  }
  // Outside the use lock: the registry's locks come first. The connection
  // may have ended and been reused meanwhile, so the registry is asked for
  // this session's use, not for the connection.
  if (registry != nullptr) registry->RemoveUse(this, generation);
}

// --- TSessionList ---

TSessionList::TSessionList(std::int32_t count, const TSessionSettings& settings) : settings_(settings) {
  for (std::int32_t i = 0; i < count; ++i) items_.push_back(std::make_unique<TSession>(settings_));
}

std::size_t TSessionList::Count() const {
  const std::lock_guard lock(Lock);
  return items_.size();
}

TSession* TSessionList::Choose(const std::string& dataName, const std::string& eventName) {
  TSession* firstFree = nullptr;
  for (const auto& session : items_) {
    if (session->Thread != nullptr) {
      if (session->DataLog && session->DataLog->FileName() == dataName &&
          (!session->EventLog || session->EventLog->FileName() == eventName)) {
        return session.get();
      }
    } else if (firstFree == nullptr) {
      firstFree = session.get();
    }
  }
  if (firstFree != nullptr) return firstFree;
  items_.push_back(std::make_unique<TSession>(settings_));
  return items_.back().get();
}

TSession* TSessionList::Acquire(TConnection* thread, TSessions* sessions) {
  const std::string port = PadNumber(thread->LocalPort(), 5, '0');
  const std::string eventName = settings_.ProgramDir + port + ".log";
  const std::string dataName = settings_.ProgramDir + port + ".mon";

  const std::lock_guard lock(Lock);
  TSession* session = Choose(dataName, eventName);
  // Taking the use lock waits for a call the old connection is in; after the
  // reset that connection is refused by UseBy.
  const std::lock_guard use(session->UseLock);
  if (session->Thread != nullptr) {
    session->Thread->Terminate();
    session->Reset();
  }
  session->Sessions = sessions;
  session->Thread = thread;
  ++session->Generation;
  OpenFiles(*session, dataName, eventName);
  return session;
}

void TSessionList::OpenFiles(TSession& session, const std::string& dataName, const std::string& eventName) {
  const bool createLog = TIniFile(settings_.IniFileName).ReadBool(kSection, "CreateLog", false);
  const std::string* opening = &eventName;
  try {
    if (createLog) session.EventLog = std::make_unique<TServerLog>(eventName);
    opening = &dataName;
    session.DataLog = std::make_unique<TServerLog>(dataName);
  } catch (const std::exception& e) {
    const std::string message = e.what();
    // The open failure is what the connect handler must see; a failure to
    // record it, or to close what was opened, must not replace it.
    try {
      session.LogEvent(message == "I/O error 32" ? "File access denied: " + *opening
                                                 : "Exception " + message + " while creating " + *opening);
    } catch (const std::exception&) {
    }
    try {
      session.Reset();
    } catch (const std::exception&) {
    }
    throw;
  }
}

void TSessionList::Release(TSession* session) {
  if (session == nullptr) return;
  const std::lock_guard lock(Lock);
  const std::lock_guard use(session->UseLock);
  session->Reset();
}

// --- TSessions ---

TSessions::TSessions(TSessionSettings settings)
    : settings_(std::move(settings)), pool_(std::make_unique<TSessionList>(settings_.PoolSize, settings_)) {}

TSessions::~TSessions() = default;

std::ptrdiff_t TSessions::IndexOfThread(const TConnection* thread) const {
  const auto found = std::find_if(items_.begin(), items_.end(), [&](const TSession* s) { return s->Thread == thread; });
  return found == items_.end() ? -1 : found - items_.begin();
}

void TSessions::Add(TConnection* thread) {
  const std::lock_guard lock(Lock);
  TSession* session = pool_->Acquire(thread, this);
  // A session taken over is listed already; listing it twice would leave a
  // stale entry behind for every takeover.
  if (std::find(items_.begin(), items_.end(), session) == items_.end()) items_.push_back(session);
}

TSession* TSessions::Find(const TConnection* thread) {
  const std::lock_guard lock(Lock);
  const auto index = IndexOfThread(thread);
  return index < 0 ? nullptr : items_[static_cast<std::size_t>(index)];
}

void TSessions::Remove(const TConnection* thread) {
  const std::lock_guard lock(Lock);
  const auto index = IndexOfThread(thread);
  if (index < 0) return;
  TSession* session = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  pool_->Release(session);
}

void TSessions::RemoveUse(TSession* session, std::uint64_t generation) {
  const std::lock_guard lock(Lock);
  const auto found = std::find(items_.begin(), items_.end(), session);
  if (found == items_.end() || session->Generation != generation) return;
  items_.erase(found);
  pool_->Release(session);
}

std::size_t TSessions::Count() const {
  const std::lock_guard lock(Lock);
  return items_.size();
}

}  // namespace orvel
