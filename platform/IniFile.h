#pragma once
// The ini reader both programs use on their configuration file. It never
// writes the file and reads it anew at every call, unless it comes from a
// TIniFileCache, which reads once for values that belong together.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Files.h"

namespace orvel {

class TIniFile {
 public:
  explicit TIniFile(std::string fileName) : FileName(std::move(fileName)) {}

  std::string ReadString(std::string_view section, std::string_view key, const std::string& defaultValue) const;
  // A value that is not a well-formed 32-bit integer gives the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
  // An integer; any value but 0 is true, and "true" or "yes" are not integers.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // The integer rules on one value text: "0x" followed by hex digits, or
  // optional leading blanks, a sign, then decimal digits or hex digits
  // introduced by "$", "x", "X" or "0x". The whole text must be consumed.
  static std::optional<std::int32_t> ParseInteger(std::string_view text);

  const std::string FileName;

 private:
  friend class TIniFileCache;
  TIniFile(std::string fileName, std::optional<std::string> text)
      : FileName(std::move(fileName)), text_(std::move(text)), readOnce_(true) {}

  std::optional<std::string> text_;
  bool readOnce_ = false;
};

// A file's reading, read again only once the file has changed: asking for
// the file's stamp is one call to the system where reading the file is
// several, and the service asks at every connection. A reading taken within
// a moment of the file's last change is not kept, since a second change in
// the same tick of the file system's clock could leave the stamp as it was.
// Thread-safe.
class TIniFileCache {
 public:
  // settleTime: how long after a change a stamp is trusted; shortened only
  // by tests.
  explicit TIniFileCache(std::string fileName, std::chrono::nanoseconds settleTime = std::chrono::seconds(2))
      : fileName_(std::move(fileName)), settleTime_(settleTime) {}

  // The file as it is now, read once: its values all come from one reading
  // (a missing file gives the defaults).
  TIniFile Current();

 private:
  bool HasSettled(const platform::FileStamp& stamp) const;

  std::mutex lock_;
  const std::string fileName_;
  const std::chrono::nanoseconds settleTime_;
  std::optional<platform::FileStamp> stamp_;  // of the reading kept; none: read at the next call
  std::optional<std::string> text_;
};

}  // namespace orvel
