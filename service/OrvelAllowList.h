#pragma once
// The peers a service records: IPv4 addresses and ranges, as the
// configuration lists them.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// An IPv4 address in host order, from its dotted text of four decimal parts
// from 0 to 255, each of one to three digits ("10.0.0.7", also the event
// log's "010.000.000.007": a leading zero does not make a part octal).
// Nothing for any other text.
std::optional<std::uint32_t> ParseIPv4Address(std::string_view text);

// A list that cannot be used; the message names the first bad entry.
class EAllowListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Addresses ("10.0.0.7") and ranges ("10.1.0.0/16", bits below the prefix
// ignored), separated by commas or blanks. An empty list allows every peer.
class TAllowList {
 public:
  // Blank text gives the empty list; text with an entry that is neither an
  // address nor a range, or with separators alone, fails with
  // EAllowListError.
  static TAllowList Parse(std::string_view text);

  bool AllowsEveryone() const { return ranges_.empty(); }
  bool Allows(std::uint32_t address) const;
  std::size_t Size() const { return ranges_.size(); }

 private:
  void Add(std::string_view entry);

  struct Range {
    std::uint32_t Network;
    std::uint32_t Mask;
  };
  std::vector<Range> ranges_;
};

}  // namespace orvel
