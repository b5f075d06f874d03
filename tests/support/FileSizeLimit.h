#pragma once

#include <cstdint>
#include <memory>

namespace orvel::test {

// Limits the size of the files this process writes, as a full disk would,
// for as long as it lives; a write beyond the limit then fails instead of
// ending the process. Only where the system can do so: tests that need it
// skip elsewhere.
class FileSizeLimit {
 public:
  static bool Supported();

  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace orvel::test
