#include "tests/support/PortRanges.h"

#include <windows.h>

namespace orvel::test {
namespace {

// A file per block, shared by every test process of the machine.
std::wstring BlockFile(const std::string& name) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return {};
  const std::wstring folder = std::wstring(temp) + L"orvel-test-ports";
  CreateDirectoryW(folder.c_str(), nullptr);  // one made by another process meanwhile is as good
  return folder + L"\\" + std::wstring(name.begin(), name.end()) + L".lock";
}

}  // namespace

// Opened without sharing; the handle stays open, so the hold goes when the
// process does.
bool HoldPortBlock(const std::string& name) {
  const std::wstring path = BlockFile(name);
  if (path.empty()) return false;
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  SetFileTime(file, nullptr, nullptr, &now);
  return true;
}

std::int64_t PortBlockLastTaken(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(BlockFile(name).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace orvel::test
