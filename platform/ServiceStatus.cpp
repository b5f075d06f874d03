#include "platform/ServiceStatus.h"

#include <array>
#include <charconv>

namespace orvel::platform {

namespace {

constexpr std::array<std::string_view, 7> kStateNames{
    "STOPPED", "START PENDING", "STOP PENDING", "RUNNING", "CONTINUE PENDING", "PAUSE PENDING", "PAUSED"};

constexpr std::string_view kCheckPointField = "; checkpoint=";
constexpr std::string_view kWaitHintField = "; waithint=";

// Takes a decimal number off the front of text; nothing when there is none.
std::optional<std::uint32_t> TakeNumber(std::string_view& text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

bool IsPending(TServiceState state) noexcept {
  return state == TServiceState::StartPending || state == TServiceState::StopPending ||
         state == TServiceState::ContinuePending || state == TServiceState::PausePending;
}

std::string_view ServiceStateName(TServiceState state) noexcept {
  const auto index = static_cast<std::uint32_t>(state) - 1;
  return index < kStateNames.size() ? kStateNames[index] : std::string_view{};
}

std::string FormatServiceStatusText(const TServiceStatus& status) {
  std::string text{ServiceStateName(status.State)};
  text += kCheckPointField;
  text += std::to_string(status.CheckPoint);
  text += kWaitHintField;
  text += std::to_string(status.WaitHint);
  return text;
}

std::optional<TServiceStatus> ParseServiceStatusText(std::string_view text) {
  for (std::uint32_t value = 1; value <= kStateNames.size(); ++value) {
    std::string_view rest = text;
    if (!TakePrefix(rest, kStateNames[value - 1]) || !TakePrefix(rest, kCheckPointField)) continue;
    const auto checkPoint = TakeNumber(rest);
    if (!checkPoint || !TakePrefix(rest, kWaitHintField)) return std::nullopt;
    const auto waitHint = TakeNumber(rest);
    if (!waitHint || !rest.empty()) return std::nullopt;
    return TServiceStatus{static_cast<TServiceState>(value), *checkPoint, *waitHint};
  }
  return std::nullopt;
}

TServiceStatusReporter::TServiceStatusReporter(TServiceStatusSink sink) : sink_(std::move(sink)) {}

void TServiceStatusReporter::Report(TServiceState state) {
  const std::lock_guard guard(lock_);
  const bool repeatsPending = IsPending(state) && state == last_.State;
  last_ = TServiceStatus{state, repeatsPending ? last_.CheckPoint + 1 : 0, kWaitHint};
  sink_(last_);
}

TServiceState TServiceStatusReporter::Current() const {
  const std::lock_guard guard(lock_);
  return last_.State;
}

}  // namespace orvel::platform
