#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace orvel::test {

// Windows has no per-process limit on the size of written files.
struct FileSizeLimit::Saved {};

bool FileSizeLimit::Supported() { return false; }

FileSizeLimit::FileSizeLimit(std::uint64_t /*bytes*/) {
  ADD_FAILURE() << "file sizes cannot be limited on this system";
}

FileSizeLimit::~FileSizeLimit() = default;

}  // namespace orvel::test
