#include "service/OrvelSession.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/OrvelNames.h"
#include "platform/Files.h"
#include "service/ZezUtils.h"

namespace orvel {
namespace {

constexpr std::string_view kCrLf = "\r\n";

}  // namespace

TPortFiles PortFilesOf(const std::string& directory, std::uint16_t port) {
  return {directory + PortFileName(port, kPrintoutExtension), directory + PortFileName(port, kEventLogExtension),
          directory + PortFileName(port, kJobIndexExtension)};
}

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

std::string ConnectionIdentifier(const TConnection* connection) {
  char digits[2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(digits, sizeof digits, "%08" PRIXPTR, reinterpret_cast<std::uintptr_t>(connection));
  return digits;
}

std::string EventPeerText(const TConnection& connection) {
  return FormatIPAddress(connection.PeerAddress()) + ":" + PadNumber(connection.PeerPort(), 5, '0');
}

std::string_view EventText(std::string_view text) {
  text = RecordText(text);
  if (text.ends_with(kCrLf)) text.remove_suffix(2);
  return text;
}

std::string EventLine(const TConnection* connection, std::string_view text) {
  text = EventText(text);
  std::string line;
  line.reserve(text.size() + 26);
  line.append("[").append(ConnectionIdentifier(connection)).append("] ").append(text).append(kCrLf);
  return line;
}

std::size_t ConvertLineEnds(std::string_view text, char* out) {
  // Eight bytes at a time: a word without an LF is copied whole, which
  // keeps the common case free of per-byte work and of a call per line.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  constexpr std::uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0AULL;
  const char* from = text.data();
  const char* const end = from + text.size();
  char* to = out;
  // Without a branch: a CR is always stored and kept only before an LF.
  const auto copyByte = [&] {
    const char c = *from++;
    *to = '\r';
    to += c == '\n';
    *to++ = c;
  };
  while (end - from >= 8) {
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    const std::uint64_t lineFeedsZeroed = word ^ kLineFeeds;
    if (((lineFeedsZeroed - kOnes) & ~lineFeedsZeroed & kHighBits) == 0) {
      std::memcpy(to, from, sizeof word);
      from += sizeof word;
      to += sizeof word;
    } else {
      for (int i = 0; i < 8; ++i) copyByte();
    }
  }
  while (from < end) copyByte();
  return static_cast<std::size_t>(to - out);
}

void ConvertLineEnds(std::string_view text, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + 2 * text.size());
  out.resize(start + ConvertLineEnds(text, out.data() + start));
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
    : reportUnopened_(settings.ReportUnopened),
      timer_(*settings.TimerLoop, *settings.Clock, settings.TickInterval) {
  timer_.SetTimeout(settings.IdleTimeout);
  timer_.SetOnTimeout([this](TConnectionTimeoutTimer& sender) { TimeoutExpired(sender); });
}

void TSession::Begin(TConnection& connection, TSessionOwner& owner, const TPortFiles& files,
                     const TSessionNeeds& needs) {
  const std::lock_guard use(useLock_);
  owner_ = &owner;
  connection_ = &connection;
  ++generation_;
  try {
    OpenFiles(files, needs);
    timer_.Start();
    LogConnected();
    job_.Begin(connection.PeerAddress() + ":" + std::to_string(connection.PeerPort()),
               std::chrono::system_clock::now());
  } catch (...) {
    // The failure to begin is what the connect handler must see; a failure
    // to close what was opened must not replace it.
    try {
      Finish(std::nullopt);
    } catch (const std::exception&) {
    }
    throw;
  }
}

// The printout is what the peer sends: it is recorded even when its event
// log or its index cannot be kept.
void TSession::OpenFiles(const TPortFiles& files, const TSessionNeeds& needs) {
  if (needs.CreateLog) {
    try {
      eventLog_ = std::make_unique<TServerLog>(files.EventLog);
    } catch (const std::exception& e) {
      LogOpenFailure(e, files.EventLog, TUnopenedOutcome::RecordedWithout);
    }
  }
  try {
    if (needs.Printout == nullptr) std::rethrow_exception(needs.PrintoutFailure);
    dataLog_ = needs.Printout;
  } catch (const EInOutError& e) {
    LogOpenFailure(e, files.Printout, TUnopenedOutcome::Refused);
    throw EPrintoutUnopened(e.ErrorCode, files.Printout);
  } catch (const std::exception& e) {
    LogOpenFailure(e, files.Printout, TUnopenedOutcome::Refused);
    throw;
  }
  if (needs.JobIndexFailure) {
    try {
      std::rethrow_exception(needs.JobIndexFailure);
    } catch (const std::exception& e) {
      LogOpenFailure(e, files.JobIndex, TUnopenedOutcome::RecordedWithout);
    }
  }
  indexLog_ = needs.JobIndex;
}

void TSession::LogOpenFailure(const std::exception& failure, const std::string& fileName, TUnopenedOutcome outcome) {
  if (reportUnopened_) reportUnopened_(*connection_, fileName, failure, outcome);
  const auto* io = dynamic_cast<const EInOutError*>(&failure);
  const bool held = io != nullptr && io->ErrorCode == platform::kSharingViolation;
  try {
    LogEvent(held ? "File access denied: " + fileName
                  : "Exception " + std::string(failure.what()) + " while creating " + fileName);
  } catch (const std::exception&) {
  }
}

bool TSession::Record(const TConnection& connection) {
  const std::lock_guard use(useLock_);
  if (connection_ != &connection) return false;
  timer_.Restart();
  try {
    const std::string_view chunk = ReadData();
    if (indexLog_) job_.Received(chunk);  // the hash serves the index only
    // The converted copy lives only while the chunk is recorded: a buffer
    // kept per connection would grow to the largest chunk on every open
    // port, and a loaded service reads large chunks. It is not a
    // thread_local: with the static MinGW runtime, a pool thread running
    // such destructors as it ends deadlocks with the service's control
    // thread ending at the same moment.
    const auto buffer = std::make_unique_for_overwrite<char[]>(2 * chunk.size() + kCrLf.size());
    const std::string_view converted(buffer.get(), ConvertLineEnds(chunk, buffer.get()));
    const bool addsLineEnd = AddsLineEnd(converted);
    CopyToEventLog(converted);
    WriteData(RecordOf(converted, addsLineEnd, buffer.get()));
    if (indexLog_) WriteRecordLine(job_.Recorded(chunk.size(), addsLineEnd));
  } catch (const EInOutError&) {
    if (!cause_) cause_ = TSessionEnding::WriteFailed;
    throw;
  }
  return true;
}

// A failing copy must not cost the printout its chunk: WriteData records the
// chunk first and raises this failure afterwards.
void TSession::CopyToEventLog(std::string_view converted) {
  if (!eventLog_) return;
  try {
    LogEvent(converted);
  } catch (...) {
    eventCopyFailure_ = std::current_exception();
  }
}

void TSession::End(TSessionEnding ending) {
  const std::lock_guard use(useLock_);
  Finish(ending);
}

void TSession::Finish(std::optional<TSessionEnding> ending) {
  timer_.Stop();
  std::exception_ptr failure;
  if (ending == TSessionEnding::Takeover) {
    connection_->Terminate();
  } else if (ending) {
    try {
      LogDisconnected();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (ending && indexLog_) {
    try {
      WriteJobLine(cause_.value_or(*ending));
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  indexLog_ = nullptr;
  dataLog_ = nullptr;
  if (eventLog_) {
    try {
      eventLog_->Close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    eventLog_.reset();
  }
  connection_ = nullptr;
  cause_.reset();
  eventCopyFailure_ = nullptr;
  if (failure) std::rethrow_exception(failure);
}

// One whole line handed to the system at once, when the job has ended: a
// job still open has no line. The last line of its record of added line
// ends goes out in the same write, so that a short job costs no write more.
void TSession::WriteJobLine(TSessionEnding ending) {
  std::string lines = job_.TakeLastRecordLine();
  if (!lines.empty() && job_.RecordKept()) {
    job_.RecordLineWritten(lines.size());
    lines.append("\r\n");
  } else {
    lines.clear();
  }
  const std::uint64_t printoutEnd = job_.EndKnown() ? 0 : dataLog_->EndOffset();
  lines.append(job_.Line(ending, std::chrono::system_clock::now(), printoutEnd));
  indexLog_->AddLine(lines, true, TRecordPlace::Unreported);
}

void TSession::WriteRecordLine(const std::string& line) {
  if (line.empty() || !job_.RecordKept()) return;
  try {
    indexLog_->AddLine(line, true, TRecordPlace::Unreported);
    job_.RecordLineWritten(line.size());
  } catch (const EInOutError& e) {
    job_.RecordLost();
    try {
      LogEvent("Exception " + std::string(e.what()) + " while writing " + indexLog_->FileName());
    } catch (const std::exception&) {
    }
  }
}

bool TSession::Serves(const TPortFiles& files) const {
  return connection_ != nullptr && dataLog_ && dataLog_->FileName() == files.Printout &&
         (!eventLog_ || eventLog_->FileName() == files.EventLog);
}

bool TSession::IsFree() const {
  const std::lock_guard use(useLock_);
  return connection_ == nullptr && dataLog_ == nullptr && !eventLog_ && indexLog_ == nullptr && !timer_.Enabled();
}

std::string_view TSession::ReadData() {
  if (connection_ == nullptr || !connection_->Connected()) {
    throw std::runtime_error("Error in Read function\r\nTCP/IP connection not assigned");
  }
  // The listener waits up to the read time-out for one receive before every
  // record; an empty buffer here means that wait ended empty.
  const std::string_view chunk = connection_->Buffered();  // valid until the next receive
  if (chunk.empty()) throw platform::ReadTimeoutError();
  connection_->Consume(chunk.size());
  return chunk;
}

// The record of a converted chunk, in the chunk's buffer: the converted
// text, with a line end of its own unless it brings one.
std::string_view TSession::RecordOf(std::string_view converted, bool addsLineEnd, char* buffer) {
  if (!addsLineEnd) return converted;
  std::memcpy(buffer + converted.size(), kCrLf.data(), kCrLf.size());
  return {buffer, converted.size() + kCrLf.size()};
}

// The chunk's record, its line ends converted, in the printout.
void TSession::WriteData(std::string_view record) {
  const auto eventCopyFailure = std::exchange(eventCopyFailure_, nullptr);
  try {
    // Only a job's first record asks where it went, and only for the job
    // index; the job's end is asked for once, when the job ends.
    if (!indexLog_ || job_.HasRecords()) {
      dataLog_->AddRecord(record, true, TRecordPlace::Unreported);
      job_.Extended();
    } else {
      const TRecordSpan span = dataLog_->AddRecord(record, true);
      job_.Placed(span.Start, span.End);
    }
  } catch (const EWriteError& e) {
    if (e.Kept > 0) job_.Placed(e.Span.Start, e.Span.End);
    job_.RecordLost();  // a chunk recorded in part cannot be undone
    // The write's failure is the one to report; the event is told if it can be.
    try {
      LogEvent("Exception " + std::string(e.what()) + " while writing " + dataLog_->FileName() + ": " +
               std::to_string(e.Kept) + " of " + std::to_string(e.Length) + " bytes of the record written");
    } catch (const std::exception&) {
    }
    throw;
  }
  if (eventCopyFailure) std::rethrow_exception(eventCopyFailure);
}

void TSession::LogEvent(std::string_view text) {
  if (!eventLog_) return;
  eventLog_->AddRecord(EventLine(connection_, text), false, TRecordPlace::Unreported);
}

bool TSession::LogEventOf(const TConnection& other, std::string_view text) {
  const std::lock_guard use(useLock_);
  if (!eventLog_) return false;
  eventLog_->AddRecord(EventLine(&other, text), false, TRecordPlace::Unreported);
  return true;
}

void TSession::LogConnected() {
  LogEvent(EventPeerText(*connection_) + " connected to port " + PadNumber(connection_->LocalPort(), 5, '0'));
}

void TSession::LogDisconnected() {
  std::string text;
  try {
    if (connection_ == nullptr) throw std::runtime_error("TCP/IP connection not assigned");
    text = EventPeerText(*connection_) + " disconnected from port " + PadNumber(connection_->LocalPort(), 5, '0');
  } catch (const std::exception&) {
    text = "Disconnected";
  }
  LogEvent(text);
}

void TSession::TimeoutExpired(TConnectionTimeoutTimer& sender) {
  std::uint64_t generation = 0;
  TSessionOwner* owner = nullptr;
  {
    const std::lock_guard use(useLock_);
    // A period restarted or a session released since the tick looked is not
    // expired any more.
    if (&sender != &timer_ || !timer_.Expired()) return;
    LogEvent("Connection timeout occured");
    timer_.Stop();
    if (connection_ == nullptr) return;
    cause_ = TSessionEnding::Idle;
    if (connection_->Connected()) {
      connection_->Disconnect();  // its disconnect handler ends the session
      return;
    }
    connection_->Terminate();
    generation = generation_;
    owner = owner_;  // a later Begin sets it again
  }
  // Outside the use lock: the pool's lock comes first. The connection may
  // have ended and been reused meanwhile, so the owner is asked for this use
  // of the session, not for the connection.
  owner->RemoveUse(this, generation, TSessionEnding::Idle);
}

}  // namespace orvel
