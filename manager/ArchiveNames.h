#pragma once
// Where the viewer's archive run puts each event log: one folder per month
// under "Archive", each file renamed after its last-write time.

#include <chrono>
#include <string>

namespace orvel {

struct TLocalDateTime {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// The local date and time of a moment, in the computer's time zone.
TLocalDateTime LocalDateTimeOf(std::chrono::system_clock::time_point moment);

// programDirectory (ending with the separator) + "Archive", the system's
// path separator and "yyyy-mm" of now: one kind of separator in the whole
// path, as the operator sees it in messages.
std::string ArchiveMonthFolder(const std::string& programDirectory, const TLocalDateTime& now);

// The name up to its last ".", then " yyyy-mm-dd hh`nn`ss" of lastWrite with
// the seconds rounded down to an even number (the two-second resolution of
// DOS time stamps), then extension. "06000.log" last written at 07:08:11 on
// 5 March 2024 becomes "06000 2024-03-05 07`08`10.log".
std::string ArchiveFileName(const std::string& name, const TLocalDateTime& lastWrite,
                            const std::string& extension);

// An archive name with " (suffix)" before its extension:
// "06000 2024-03-05 07`08`10 (2).log".
std::string WithSuffix(const std::string& archiveName, const std::string& extension, int suffix);

// The file name inside the month folder.
std::string ArchivePath(const std::string& monthFolder, const std::string& archiveName);

}  // namespace orvel
