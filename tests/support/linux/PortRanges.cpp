#include "tests/support/PortRanges.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace orvel::test {

// A lock on a file per block, shared by every test process of the machine;
// its descriptor stays open, so the lock goes when the process does.
bool HoldPortBlock(int block) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvel-test-ports";
  std::error_code ignored;  // a folder made by another process meanwhile is as good
  std::filesystem::create_directories(folder, ignored);
  const std::string path = (folder / (std::to_string(block) + ".lock")).string();
  const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (file < 0) return false;
  if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
    ::close(file);
    return false;
  }
  return true;
}

}  // namespace orvel::test
