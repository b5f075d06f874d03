#pragma once
// The guard every event handler of the manager's windows runs inside, the
// same on both toolkits: a failure it raises goes to the standard error box,
// the handler counts as done and the window goes on.

#include <exception>
#include <string>
#include <type_traits>

namespace orvel {

// The standard error box: caption the application's title, the error icon,
// an OK button; modal to the active window. Each toolkit shows it its own
// way (manager/qt/ErrorBox.cpp, manager/win32/ErrorBox.cpp).
void ShowErrorBox(const std::string& message);

// Shows the standard error box once the current event is over.
void ShowErrorBoxLater(const std::string& message);

// Runs an event handler and gives back what it returns, or zero (a
// default value) when it failed and the error box was shown.
template <class Handler>
auto RunEventHandler(Handler&& handler) -> decltype(handler()) {
  try {
    return handler();
  } catch (const std::exception& failure) {
    ShowErrorBox(failure.what());
  }
  if constexpr (!std::is_void_v<decltype(handler())>) return {};
}

// A paint handler's guard: the box waits until the paint is over, since a
// modal loop inside a paint would repaint the window within its own paint.
template <class Handler>
void RunPaintHandler(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    ShowErrorBoxLater(failure.what());
  }
}

}  // namespace orvel
