#pragma once
// The writer of the service's per-port files, and the manager's helpers that
// read and move those files.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace orvel {

// An input/output failure with the system's error code. The message depends
// on the code: "File not found" (2), "Invalid filename" (3), "Too many open
// files" (4), "File access denied" (5), otherwise "I/O error <code>". A
// second writer on a held file therefore reads "I/O error 32".
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int errorCode);
  const int ErrorCode;
};

// Where a record lies in its file: from Start to the offset End that its
// write reached.
struct TRecordSpan {
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
};

// Whether AddLine asks the system where the record went, which costs a call
// to the system per record.
enum class TRecordPlace { Reported, Unreported };

// A record that could not be written whole: Kept of its Length bytes
// reached the file, at Span, and stay there.
class EWriteError : public EInOutError {
 public:
  EWriteError(int errorCode, std::size_t kept, std::size_t length, TRecordSpan span)
      : EInOutError(errorCode), Kept(kept), Length(length), Span(span) {}
  const std::size_t Kept;
  const std::size_t Length;
  const TRecordSpan Span;
};

// A file that could not be opened for reading: "Cannot open file "<path>".
// <system text>".
class EFOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a record holds of text: a text longer than two bytes that ends with
// CR LF brings its record's line end along, so the record holds it without
// that CR LF and ends with CR LF all the same.
std::string_view RecordText(std::string_view text);
// Whether text's record needs a line end of its own: RecordText keeps all of
// it.
bool AddsLineEnd(std::string_view text);

// Writes one plain-text file, one record per AddLine: an optional time stamp
// prefix "[YYYY-MM-DD hh:nn:ss,zzz]: ", the text, then CR LF. Each record
// reaches the operating system in one piece before AddLine returns, so a
// reader sees whole records. While the writer holds its file no other writer
// can open it (I/O error 32); readers can.
//
// AddLine may be called from several threads at once; Open, Close and
// destruction only while no AddLine of the same writer runs.
class TServerLog {
 public:
  // Opens fileName for appending, creating it when missing. An empty name
  // leaves the writer not open: its lines are queued and never written.
  explicit TServerLog(const std::string& fileName);
  virtual ~TServerLog();
  TServerLog(const TServerLog&) = delete;
  TServerLog& operator=(const TServerLog&) = delete;

  // Opens the file unless the writer is open already or fileName is empty,
  // then writes out the queued records in order, each with the time stamp of
  // the moment it was queued.
  void Open(const std::string& fileName, bool appendIfExists);

  // Drops one final CR LF of a text longer than two bytes, then writes the
  // record and reports where it went (an empty span when Unreported), or
  // queues it while the writer is not open (an empty span). A record that cannot be written whole fails with
  // EWriteError and keeps what reached the file; the next record of the
  // file, of this writer or a later one in this process, then begins with
  // the line end the cut record lacks, so records never run together.
  TRecordSpan AddLine(std::string_view text, bool omitTimeStamp, TRecordPlace place = TRecordPlace::Reported);
  // The same for a record whose caller has decided its line end: record
  // ends with CR LF and is written as it is, after the time stamp.
  TRecordSpan AddRecord(std::string_view record, bool omitTimeStamp, TRecordPlace place = TRecordPlace::Reported);

  // The size of the open file now.
  std::uint64_t EndOffset();
  // Its size when this writer opened it.
  std::uint64_t SizeAtOpen() const noexcept { return logFile_.SizeAtOpen(); }
  // The open file's identity, to tell whether its name still names it.
  std::uint64_t Identity() const noexcept { return logFile_.Identity(); }

  // Closes the file and reports a failure to do so; destruction closes
  // silently what Close did not, which loses nothing since every record has
  // already reached the operating system.
  void Close();

  // Lets other writers in while the file stays open, and holds it again
  // (platform::ExclusiveWriteFile::Unhold and Hold); Hold fails with
  // EInOutError 32 while another writer holds the file.
  void Unhold();
  void Hold();

  bool Opened() const noexcept { return opened_; }
  const std::string& FileName() const noexcept { return fileName_; }

  static std::string TimeStampPrefix(bool omit);
  static std::string FormatTimeStamp(std::chrono::system_clock::time_point when);

 private:
  TRecordSpan Add(std::string_view text, std::string_view lineEnd, bool omitTimeStamp, TRecordPlace place);
  TRecordSpan WriteRecord(std::string_view prefix, std::string_view text, std::string_view lineEnd,
                          TRecordPlace place);
  void HandOverOwedLineEnd() noexcept;

  // The line end that a record cut short still owes the file.
  std::string_view owedLineEnd_;
  bool opened_ = false;
  platform::ExclusiveWriteFile logFile_;
  std::mutex lock_;
  std::string fileName_;
  std::vector<std::string> pending_;
};

// Reads the whole current content of a file that another program may be
// writing at the same moment. Throws EFOpenError when it cannot be read.
std::string LoadFileShared(const std::string& fileName);

// The system's message text for an error code, with trailing blanks, control
// characters and full stops removed; empty when the system has none.
std::string SystemErrorText(int code);

// Moves source to target, replacing a file of the target's name. Fails while
// the service's writer holds the source. The exception's message is 8-bit
// text in code page 1250: "Podczas przenoszenia pliku <source> wystąpił błąd
// <code>: <SystemErrorText(code)>".
void MoveFileReplacing(const std::string& source, const std::string& target);

}  // namespace orvel
