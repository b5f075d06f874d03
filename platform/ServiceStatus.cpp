#include "platform/ServiceStatus.h"

#include <array>
#include <charconv>

namespace orvel::platform {

namespace {

constexpr std::array<std::string_view, 7> kStateNames{
    "STOPPED", "START PENDING", "STOP PENDING", "RUNNING", "CONTINUE PENDING", "PAUSE PENDING", "PAUSED"};

constexpr std::string_view kCheckPointField = "checkpoint=";
constexpr std::string_view kWaitHintField = "waithint=";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The whole text as a decimal number; nothing when it is anything else.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || text.empty() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool IsPending(int state) noexcept {
  return state == kServiceStartPending || state == kServiceStopPending || state == kServiceContinuePending ||
         state == kServicePausePending;
}

std::string_view ServiceStateName(int state) noexcept {
  if (state < kServiceStopped || state > kServicePaused) return {};
  return kStateNames[static_cast<std::size_t>(state - kServiceStopped)];
}

std::optional<TServiceState> ServiceStateNamed(std::string_view name) noexcept {
  for (int state = kServiceStopped; state <= kServicePaused; ++state)
    if (ServiceStateName(state) == name) return static_cast<TServiceState>(state);
  return std::nullopt;
}

std::string FormatServiceStatusText(const TServiceStatus& status) {
  std::string text{ServiceStateName(status.State)};
  text += "; ";
  text += kCheckPointField;
  text += std::to_string(status.CheckPoint);
  text += "; ";
  text += kWaitHintField;
  text += std::to_string(status.WaitHint);
  return text;
}

TServiceStatusText ParseServiceStatusText(std::string_view text) {
  TServiceStatusText parts;
  bool first = true;
  while (true) {
    const std::size_t semicolon = text.find(';');
    const std::string_view field = Trim(text.substr(0, semicolon));
    if (first) {
      parts.State = ServiceStateNamed(field);
      first = false;
    } else if (field.starts_with(kCheckPointField)) {
      parts.CheckPoint = ParseNumber(field.substr(kCheckPointField.size()));
    } else if (field.starts_with(kWaitHintField)) {
      parts.WaitHint = ParseNumber(field.substr(kWaitHintField.size()));
    }
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return parts;
}

TServiceStatusReporter::TServiceStatusReporter(TServiceStatusSink sink) : sink_(std::move(sink)) {}

void TServiceStatusReporter::Report(TServiceState state, std::uint32_t exitCode) {
  const std::lock_guard guard(lock_);
  const bool repeatsPending = IsPending(state) && state == last_.State;
  last_ = TServiceStatus{state, repeatsPending ? last_.CheckPoint + 1 : 0, kWaitHint, exitCode};
  sink_(last_);
}

TServiceState TServiceStatusReporter::Current() const {
  const std::lock_guard guard(lock_);
  return last_.State;
}

}  // namespace orvel::platform
