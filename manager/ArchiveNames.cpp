#include "manager/ArchiveNames.h"

#include <cstdio>
#include <ctime>

#include "platform/LocalTime.h"
#include "platform/ProgramFile.h"

namespace orvel {

TLocalDateTime LocalDateTimeOf(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  const std::tm local = platform::LocalTime(seconds);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string ArchiveMonthFolder(const std::string& programDirectory, const TLocalDateTime& now) {
  char month[16];
  std::snprintf(month, sizeof month, "%04d-%02d", now.Year, now.Month);
  return programDirectory + "Archive" + platform::PathSeparators().front() + month;
}

std::string ArchiveFileName(const std::string& name, const TLocalDateTime& lastWrite,
                            const std::string& extension) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, " %04d-%02d-%02d %02d`%02d`%02d", lastWrite.Year, lastWrite.Month,
                lastWrite.Day, lastWrite.Hour, lastWrite.Minute, lastWrite.Second / 2 * 2);
  return name.substr(0, name.rfind('.')) + stamp + extension;
}

std::string ArchivePath(const std::string& monthFolder, const std::string& archiveName) {
  return monthFolder + platform::PathSeparators().front() + archiveName;
}

std::string WithSuffix(const std::string& archiveName, const std::string& extension, int suffix) {
  return archiveName.substr(0, archiveName.size() - extension.size()) + " (" + std::to_string(suffix) + ")" +
         extension;
}

}  // namespace orvel
