#include "tests/support/PortRanges.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace orvel::test {
namespace {

// A lock file per block, shared by every test process of the machine.
std::string BlockFile(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvel-test-ports";
  std::error_code ignored;  // a folder made by another process meanwhile is as good
  std::filesystem::create_directories(folder, ignored);
  return (folder / (name + ".lock")).string();
}

}  // namespace

// The descriptor stays open, so the lock goes when the process does.
bool HoldPortBlock(const std::string& name) {
  const int file = ::open(BlockFile(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (file < 0) return false;
  if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
    ::close(file);
    return false;
  }
  ::futimens(file, nullptr);
  return true;
}

std::int64_t PortBlockLastTaken(const std::string& name) {
  struct stat status{};
  if (::stat(BlockFile(name).c_str(), &status) != 0) return 0;
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

}  // namespace orvel::test
