#pragma once
// Which peers' connections the service records.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "service/OrvelAllowList.h"

namespace orvel {

// Decides for every accepted connection whether its peer is recorded, by
// the AllowFrom list of the configuration as it is read for the connection,
// and tells the system log of refusals: at most once a minute per address,
// and once of a list that cannot be used, which refuses every peer until it
// is mended. A list is parsed again only when its text changed.
// Thread-safe: the connect handlers of every listener thread call it.
class TPeerFilter {
 public:
  using SystemLog = std::function<void(std::string_view message)>;

  static constexpr std::int64_t kRefusalLogInterval = 60000;  // milliseconds
  // Addresses whose last refusal was logged, remembered for the interval;
  // past this many, a new address's refusals are not logged until older
  // ones are forgotten, so that a scan of many addresses cannot grow memory.
  static constexpr std::size_t kMostRemembered = 4096;

  TPeerFilter(const platform::MonotonicClock& clock, SystemLog systemLog);

  // Fails with EAllowListError when the configuration's list cannot be used.
  static void CheckList(const TIniFile& configuration);

  // Why a connection from peerAddress (dotted) is refused, none when it is
  // recorded.
  std::optional<std::string_view> Refusal(std::string_view peerAddress, const TIniFile& configuration);

 private:
  void Reparse(const std::string& text);
  void LogRefusal(std::uint32_t address, std::string_view peerAddress, std::string_view reason);

  const platform::MonotonicClock& clock_;
  const SystemLog systemLog_;
  std::mutex lock_;
  std::optional<std::string> text_;  // the list's text as last parsed
  std::optional<TAllowList> list_;   // none while the text cannot be used
  std::unordered_map<std::uint32_t, std::int64_t> lastLogged_;
};

}  // namespace orvel
