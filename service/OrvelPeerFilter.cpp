#include "service/OrvelPeerFilter.h"

#include "common/OrvelNames.h"

namespace orvel {
namespace {

constexpr std::string_view kNotListed = "not in AllowFrom";
constexpr std::string_view kListUnusable = "AllowFrom cannot be used";

std::string AllowFromText(const TIniFile& configuration) {
  return configuration.ReadString(kIniSection, kAllowFromKey, {});
}

}  // namespace

TPeerFilter::TPeerFilter(const platform::MonotonicClock& clock, SystemLog systemLog)
    : clock_(clock), systemLog_(std::move(systemLog)) {}

void TPeerFilter::CheckList(const TIniFile& configuration) { TAllowList::Parse(AllowFromText(configuration)); }

std::optional<std::string_view> TPeerFilter::Refusal(std::string_view peerAddress, const TIniFile& configuration) {
  const std::string text = AllowFromText(configuration);
  const std::lock_guard lock(lock_);
  if (text != text_) Reparse(text);
  if (list_ && list_->AllowsEveryone()) return std::nullopt;
  // The listener accepts IPv4 only: an address that does not read as one is
  // refused, never let through.
  const auto address = ParseIPv4Address(peerAddress);
  if (list_ && address && list_->Allows(*address)) return std::nullopt;
  const std::string_view reason = list_ ? kNotListed : kListUnusable;
  LogRefusal(address.value_or(0), peerAddress, reason);
  return reason;
}

void TPeerFilter::Reparse(const std::string& text) {
  text_ = text;
  try {
    list_ = TAllowList::Parse(text);
  } catch (const EAllowListError& e) {
    list_.reset();
    systemLog_(std::string(e.what()) + "; every connection is refused until AllowFrom is mended");
  }
}

void TPeerFilter::LogRefusal(std::uint32_t address, std::string_view peerAddress, std::string_view reason) {
  const std::int64_t now = clock_.NowMilliseconds();
  const auto last = lastLogged_.find(address);
  if (last != lastLogged_.end()) {
    if (now - last->second < kRefusalLogInterval) return;
    last->second = now;
  } else {
    if (lastLogged_.size() >= kMostRemembered) {
      std::erase_if(lastLogged_, [now](const auto& entry) { return now - entry.second >= kRefusalLogInterval; });
      if (lastLogged_.size() >= kMostRemembered) return;
    }
    lastLogged_.emplace(address, now);
  }
  std::string message = "Connection from ";
  message.append(peerAddress).append(" refused: ").append(reason);
  systemLog_(message);
}

}  // namespace orvel
