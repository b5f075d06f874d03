#pragma once
// The ini reader both programs use on their configuration file. It never
// writes the file and reads it anew at every call, unless made with
// ReadOnce for values that belong together.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

class TIniFile {
 public:
  explicit TIniFile(std::string fileName) : FileName(std::move(fileName)) {}

  // Reads the file now, once; the values then come from that reading (a
  // missing file gives the defaults).
  static TIniFile ReadOnce(std::string fileName);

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
  std::optional<std::string> text_;
  bool readOnce_ = false;
};

}  // namespace orvel
