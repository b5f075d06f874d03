#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if !defined(__linux__)
#error "This backend is for Linux"
#endif

namespace orvel::platform {
namespace {

bool DirectoryOf(const std::string& path, std::string& directory) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  directory = slash == 0 ? "/" : path.substr(0, slash);
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Turns the errno of a failed operation on path into the reported code. A
// missing file in a missing directory is told apart from a missing file.
int CodeFromErrno(int error, const std::string& path) {
  switch (error) {
    case ENOENT: {
      std::string directory;
      return DirectoryOf(path, directory) && !IsDirectory(directory) ? kPathNotFound : kFileNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EIO:
      return kDeviceError;
    default:
      return error;
  }
}

[[noreturn]] void ThrowErrno(const std::string& path) { throw FileError(CodeFromErrno(errno, path)); }

struct flock WholeFileLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  lock.l_pid = 0;  // required to be 0 for open-file-description locks
  return lock;
}

// Open-file-description locks conflict between any two descriptions, in
// this process or another, unlike classic POSIX record locks.
bool TryLockForWriting(int fd) {
  struct flock lock = WholeFileLock(F_WRLCK);
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool HasNoWriteBits(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

void CloseQuietly(int fd) { ::close(fd); }

std::uint64_t IdentityOf(const struct stat& info) {
  return static_cast<std::uint64_t>(info.st_ino) ^ (static_cast<std::uint64_t>(info.st_dev) << 48);
}

}  // namespace

FileError::FileError(int code) : std::runtime_error(ErrorText(code)), code_(code) {}

ExclusiveWriteFile::ExclusiveWriteFile(ExclusiveWriteFile&& other) noexcept
    : handle_(other.handle_), sizeAtOpen_(other.sizeAtOpen_), identity_(other.identity_) {
  other.handle_ = -1;
}

ExclusiveWriteFile& ExclusiveWriteFile::operator=(ExclusiveWriteFile&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) CloseQuietly(static_cast<int>(handle_));
    handle_ = other.handle_;
    sizeAtOpen_ = other.sizeAtOpen_;
    identity_ = other.identity_;
    other.handle_ = -1;
  }
  return *this;
}

ExclusiveWriteFile::~ExclusiveWriteFile() {
  if (IsOpen()) CloseQuietly(static_cast<int>(handle_));
}

ExclusiveWriteFile ExclusiveWriteFile::Open(const std::string& path, bool append) {
  // Never O_TRUNC here: emptying the file must wait until this writer holds it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) ThrowErrno(path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    CloseQuietly(fd);
    throw FileError(CodeFromErrno(error, path));
  }
  if (!S_ISREG(info.st_mode) || HasNoWriteBits(info)) {
    CloseQuietly(fd);
    throw FileError(kAccessDenied);
  }
  if (!TryLockForWriting(fd)) {
    const int error = errno;
    CloseQuietly(fd);
    throw FileError(error == EAGAIN || error == EACCES ? kSharingViolation : CodeFromErrno(error, path));
  }
  if (!append && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    CloseQuietly(fd);
    throw FileError(CodeFromErrno(error, path));
  }
  return ExclusiveWriteFile(fd, append ? static_cast<std::uint64_t>(info.st_size) : 0, IdentityOf(info));
}

void ExclusiveWriteFile::WriteAll(std::span<const std::string_view> pieces) {
  std::vector<iovec> vectors;
  vectors.reserve(pieces.size());
  for (const auto piece : pieces) {
    if (!piece.empty()) vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
  }
  std::size_t first = 0;
  std::size_t total = 0;
  while (first < vectors.size()) {
    const auto count = static_cast<int>(std::min<std::size_t>(vectors.size() - first, IOV_MAX));
    const ssize_t written = ::writev(static_cast<int>(handle_), &vectors[first], count);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw WriteError(CodeFromErrno(errno, {}), total);
    }
    total += static_cast<std::size_t>(written);
    // Skip what went out and continue with the rest of a partly written piece.
    auto remaining = static_cast<std::size_t>(written);
    while (first < vectors.size() && remaining >= vectors[first].iov_len) {
      remaining -= vectors[first].iov_len;
      ++first;
    }
    if (remaining > 0) {
      vectors[first].iov_base = static_cast<char*>(vectors[first].iov_base) + remaining;
      vectors[first].iov_len -= remaining;
    }
  }
}

std::uint64_t ExclusiveWriteFile::EndOffset() const {
  const off_t offset = ::lseek(static_cast<int>(handle_), 0, SEEK_END);
  if (offset < 0) throw FileError(CodeFromErrno(errno, {}));
  return static_cast<std::uint64_t>(offset);
}

void ExclusiveWriteFile::Close() {
  if (!IsOpen()) return;
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw FileError(CodeFromErrno(errno, {}));
}

bool ExclusiveWriteFile::CanStayOpenUnheld() noexcept { return true; }

void ExclusiveWriteFile::Unhold() {
  struct flock lock = WholeFileLock(F_UNLCK);
  if (::fcntl(static_cast<int>(handle_), F_OFD_SETLK, &lock) != 0) throw FileError(CodeFromErrno(errno, {}));
}

void ExclusiveWriteFile::Hold() {
  if (TryLockForWriting(static_cast<int>(handle_))) return;
  throw FileError(errno == EAGAIN || errno == EACCES ? kSharingViolation : CodeFromErrno(errno, {}));
}

std::string ReadFileShared(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(path);
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      CloseQuietly(fd);
      throw FileError(CodeFromErrno(error, path));
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  CloseQuietly(fd);
  return content;
}

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileStamp{};
    return std::nullopt;
  }
  const auto nanoseconds = [](const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
  };
  return FileStamp{true,
                   IdentityOf(info),
                   static_cast<std::uint64_t>(info.st_size),
                   nanoseconds(info.st_mtim),
                   nanoseconds(info.st_ctim),
                   !S_ISREG(info.st_mode) || HasNoWriteBits(info)};
}

bool IsHeldByWriter(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe = WholeFileLock(F_WRLCK);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  CloseQuietly(fd);
  return held;
}

void RenameReplacing(const std::string& source, const std::string& target) {
  struct stat info {};
  if (::lstat(source.c_str(), &info) != 0) ThrowErrno(source);
  if (IsHeldByWriter(source)) throw FileError(kSharingViolation);
  if (::rename(source.c_str(), target.c_str()) != 0) {
    const int error = errno;
    // Report a missing target directory as such, not as a missing source.
    throw FileError(CodeFromErrno(error, error == ENOENT ? target : source));
  }
}

std::string ErrorText(int code) {
  int error = code;
  switch (code) {
    case kFileNotFound:
    case kPathNotFound:
      error = ENOENT;
      break;
    case kTooManyOpenFiles:
      error = EMFILE;
      break;
    case kAccessDenied:
      error = EACCES;
      break;
    case kSharingViolation:
      return "The file is being written by another process.";
    case kDiskFull:
      error = ENOSPC;
      break;
    case kDeviceError:
      error = EIO;
      break;
    default:
      break;
  }
  char buffer[256];
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return {};
  return text;
}

}  // namespace orvel::platform
