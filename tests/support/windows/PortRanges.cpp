#include "tests/support/PortRanges.h"

#include <windows.h>

#include <string>

namespace orvel::test {

// A file per block opened without sharing, shared by every test process of
// the machine; its handle stays open, so the hold goes when the process does.
bool HoldPortBlock(int block) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return false;
  const std::wstring folder = std::wstring(temp) + L"orvel-test-ports";
  CreateDirectoryW(folder.c_str(), nullptr);  // one made by another process meanwhile is as good
  const std::wstring path = folder + L"\\" + std::to_wstring(block) + L".lock";
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  return file != INVALID_HANDLE_VALUE;
}

}  // namespace orvel::test
