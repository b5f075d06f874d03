#include "platform/SharedReadFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "platform/Files.h"

namespace orvel::platform {
namespace {

class MappedBytes final : public FileMapping {
 public:
  MappedBytes(void* address, std::size_t length)
      : FileMapping(static_cast<const char*>(address), length), address_(address), length_(length) {}
  ~MappedBytes() override { ::munmap(address_, length_); }

 private:
  void* address_;
  std::size_t length_;
};

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

struct stat StatusOf(std::intptr_t handle) {
  struct stat info {};
  if (::fstat(Descriptor(handle), &info) != 0) throw FileError(errno);
  return info;
}

}  // namespace

SharedReadFile::SharedReadFile(SharedReadFile&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

SharedReadFile& SharedReadFile::operator=(SharedReadFile&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) ::close(Descriptor(handle_));
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

SharedReadFile::~SharedReadFile() {
  if (IsOpen()) ::close(Descriptor(handle_));
}

SharedReadFile SharedReadFile::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
        throw FileError(kFileNotFound);
      case ENOTDIR:
        throw FileError(kPathNotFound);
      case EACCES:
      case EPERM:
        throw FileError(kAccessDenied);
      case EMFILE:
      case ENFILE:
        throw FileError(kTooManyOpenFiles);
      default:
        throw FileError(errno);
    }
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw FileError(kAccessDenied);
  }
  return SharedReadFile(fd);
}

std::uint64_t SharedReadFile::Size() const { return static_cast<std::uint64_t>(StatusOf(handle_).st_size); }

std::uint64_t SharedReadFile::Identity() const {
  const struct stat info = StatusOf(handle_);
  return (static_cast<std::uint64_t>(info.st_dev) << 48) ^ static_cast<std::uint64_t>(info.st_ino);
}

std::uint64_t SharedReadFile::LastWriteTime() const {
  const struct stat info = StatusOf(handle_);
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
}

std::size_t SharedReadFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t length) const {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(Descriptor(handle_), buffer + done, length - done, static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError(errno == EIO ? kDeviceError : errno);
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::uint64_t SharedReadFile::DataFrom(std::uint64_t offset) const {
  const off_t data = ::lseek(Descriptor(handle_), static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return static_cast<std::uint64_t>(data);
  // ENXIO: nothing but a hole up to the end. Any other failure: a file
  // system without holes, read as it is.
  return errno == ENXIO ? std::max(offset, Size()) : offset;
}

std::unique_ptr<FileMapping> SharedReadFile::Map(std::uint64_t length) const {
  if (length == 0 || length > std::numeric_limits<std::size_t>::max()) return nullptr;
  const auto bytes = static_cast<std::size_t>(length);
  void* address = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, Descriptor(handle_), 0);
  if (address == MAP_FAILED) return nullptr;
  return std::make_unique<MappedBytes>(address, bytes);
}

}  // namespace orvel::platform
