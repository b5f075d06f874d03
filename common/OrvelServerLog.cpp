#include "common/OrvelServerLog.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>

#include "platform/LocalTime.h"

namespace orvel {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string InOutMessage(int code) {
  switch (code) {
    case platform::kFileNotFound:
      return "File not found";
    case platform::kPathNotFound:
      return "Invalid filename";
    case platform::kTooManyOpenFiles:
      return "Too many open files";
    case platform::kAccessDenied:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(code);
  }
}

// The files of this process whose last record was cut short by a failed
// write, with the line end each still owes: a later writer of the file
// begins with it.
struct TOwedLineEnds {
  std::mutex Lock;
  std::map<std::string, std::string_view> Files;
};

TOwedLineEnds& OwedLineEnds() {
  static TOwedLineEnds owed;
  return owed;
}

}  // namespace

std::string_view RecordText(std::string_view text) {
  if (text.size() > 2 && text.ends_with(kLineEnd)) text.remove_suffix(2);
  return text;
}

bool AddsLineEnd(std::string_view text) { return RecordText(text).size() == text.size(); }

EInOutError::EInOutError(int errorCode) : std::runtime_error(InOutMessage(errorCode)), ErrorCode(errorCode) {}

TServerLog::TServerLog(const std::string& fileName) { Open(fileName, true); }

TServerLog::~TServerLog() {
  if (opened_) HandOverOwedLineEnd();
  opened_ = false;
  // A failure to close loses nothing (every record already reached the
  // operating system) and cannot be raised from a destructor; Close reports it.
  try {
    logFile_.Close();
  } catch (const platform::FileError&) {
  }
}

void TServerLog::Open(const std::string& fileName, bool appendIfExists) {
  if (opened_ || fileName.empty()) return;
  try {
    logFile_ = platform::ExclusiveWriteFile::Open(fileName, appendIfExists);
  } catch (const platform::FileError& error) {
    throw EInOutError(error.Code());
  }
  opened_ = true;
  fileName_ = fileName;
  {
    TOwedLineEnds& owed = OwedLineEnds();
    const std::lock_guard guard(owed.Lock);
    if (const auto found = owed.Files.find(fileName_); found != owed.Files.end()) {
      owedLineEnd_ = found->second;
      owed.Files.erase(found);
    }
  }
  while (!pending_.empty()) {
    AddRecord(pending_.front(), true, TRecordPlace::Unreported);
    pending_.erase(pending_.begin());
  }
}

TRecordSpan TServerLog::AddLine(std::string_view text, bool omitTimeStamp, TRecordPlace place) {
  return Add(RecordText(text), kLineEnd, omitTimeStamp, place);
}

TRecordSpan TServerLog::AddRecord(std::string_view record, bool omitTimeStamp, TRecordPlace place) {
  return Add(record, {}, omitTimeStamp, place);
}

// A queued record is kept whole, with its time stamp and line end, and
// written as it is once the file is open.
TRecordSpan TServerLog::Add(std::string_view text, std::string_view lineEnd, bool omitTimeStamp,
                            TRecordPlace place) {
  if (!opened_) {
    pending_.push_back(TimeStampPrefix(omitTimeStamp).append(text).append(lineEnd));
    return {};
  }
  std::lock_guard guard(lock_);
  return WriteRecord(TimeStampPrefix(omitTimeStamp), text, lineEnd, place);
}

std::uint64_t TServerLog::EndOffset() {
  std::lock_guard guard(lock_);
  try {
    return logFile_.EndOffset();
  } catch (const platform::FileError& error) {
    throw EInOutError(error.Code());
  }
}

// The owed line end of an earlier record goes out in the same write, ahead
// of the record; it belongs to the earlier record, not to this one.
TRecordSpan TServerLog::WriteRecord(std::string_view prefix, std::string_view text, std::string_view lineEnd,
                                    TRecordPlace place) {
  const std::array<std::string_view, 4> pieces{owedLineEnd_, prefix, text, lineEnd};
  const std::size_t length = prefix.size() + text.size() + lineEnd.size();
  try {
    logFile_.WriteAll(pieces);
    owedLineEnd_ = {};
    if (place == TRecordPlace::Unreported) return {};
    const std::uint64_t end = logFile_.EndOffset();
    return {end - std::min<std::uint64_t>(end, length), end};
  } catch (const platform::WriteError& error) {
    const std::size_t owedWritten = std::min(error.Written(), owedLineEnd_.size());
    owedLineEnd_.remove_prefix(owedWritten);
    const std::size_t kept = error.Written() - owedWritten;
    // Only the LF is missing when the CR made it.
    if (kept > 0) owedLineEnd_ = kept + 1 == length ? kLineEnd.substr(1) : kLineEnd;
    std::uint64_t end = 0;
    try {
      end = logFile_.EndOffset();
    } catch (const platform::FileError&) {
      // The write's own failure is the one to report; the span stays empty.
    }
    throw EWriteError(error.Code(), kept, length, {end - std::min<std::uint64_t>(end, kept), end});
  } catch (const platform::FileError& error) {
    throw EInOutError(error.Code());
  }
}

void TServerLog::HandOverOwedLineEnd() noexcept {
  if (owedLineEnd_.empty()) return;
  TOwedLineEnds& owed = OwedLineEnds();
  const std::lock_guard guard(owed.Lock);
  owed.Files[fileName_] = owedLineEnd_;
}

void TServerLog::Close() {
  if (!opened_) return;
  HandOverOwedLineEnd();
  opened_ = false;
  try {
    logFile_.Close();
  } catch (const platform::FileError& error) {
    throw EInOutError(error.Code());
  }
}

void TServerLog::Unhold() {
  const std::lock_guard guard(lock_);
  try {
    logFile_.Unhold();
  } catch (const platform::FileError& error) {
    throw EInOutError(error.Code());
  }
}

void TServerLog::Hold() {
  const std::lock_guard guard(lock_);
  try {
    logFile_.Hold();
  } catch (const platform::FileError& error) {
    throw EInOutError(error.Code());
  }
}

std::string TServerLog::TimeStampPrefix(bool omit) {
  return omit ? std::string() : FormatTimeStamp(std::chrono::system_clock::now());
}

std::string TServerLog::FormatTimeStamp(std::chrono::system_clock::time_point when) {
  const auto sinceEpoch = when.time_since_epoch();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
  const std::tm local = platform::LocalTime(seconds);
  // Between hours, minutes and seconds and after the closing bracket.
  const char separator = platform::TimeSeparator();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "[%04d-%02d-%02d %02d%c%02d%c%02d,%03d]%c ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, separator, local.tm_min, separator,
                local.tm_sec, static_cast<int>(milliseconds < 0 ? milliseconds + 1000 : milliseconds),
                separator);
  return buffer;
}

std::string LoadFileShared(const std::string& fileName) {
  try {
    return platform::ReadFileShared(fileName);
  } catch (const platform::FileError& error) {
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemErrorText(error.Code()));
  }
}

std::string SystemErrorText(int code) {
  std::string text = platform::ErrorText(code);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) < '!' || text.back() == '.')) text.pop_back();
  return text;
}

void MoveFileReplacing(const std::string& source, const std::string& target) {
  try {
    platform::RenameReplacing(source, target);
  } catch (const platform::FileError& error) {
    // "wystąpił błąd" in code page 1250: ą is 0xB9, ł is 0xB3.
    throw std::runtime_error("Podczas przenoszenia pliku " + source + " wyst\xB9pi\xB3 b\xB3\xB9" "d " +
                             std::to_string(error.Code()) + ": " + SystemErrorText(error.Code()));
  }
}

}  // namespace orvel
