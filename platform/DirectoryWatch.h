#pragma once
// Tells without waiting that files in one directory changed: created,
// removed, renamed or written to. Where the system gives no notice (or
// the watch cannot be set up), it tells nothing and the caller's own
// periodic look is all there is.

#include <cstdint>
#include <string>

namespace orvel::platform {

class DirectoryWatch {
 public:
  // directory may end with the path separator.
  explicit DirectoryWatch(const std::string& directory);
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  bool Watching() const noexcept { return handle_ != kNoHandle; }
  // Whether a change was noticed since the last call.
  bool Changed();

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;
};

}  // namespace orvel::platform
