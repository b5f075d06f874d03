#include "platform/DirectoryWatch.h"

#include <windows.h>

namespace orvel::platform {

DirectoryWatch::DirectoryWatch(const std::string& directory) {
  const HANDLE notification = FindFirstChangeNotificationA(
      directory.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
  if (notification != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<std::intptr_t>(notification);
}

DirectoryWatch::~DirectoryWatch() {
  if (Watching()) FindCloseChangeNotification(reinterpret_cast<HANDLE>(handle_));
}

bool DirectoryWatch::Changed() {
  if (!Watching()) return false;
  const HANDLE notification = reinterpret_cast<HANDLE>(handle_);
  if (WaitForSingleObject(notification, 0) != WAIT_OBJECT_0) return false;
  FindNextChangeNotification(notification);
  return true;
}

}  // namespace orvel::platform
