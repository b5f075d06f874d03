#pragma once
// A file read while another program goes on writing it: opened so that the
// writer may append to it, empty it or have it replaced, read at any 64-bit
// offset, and mapped read-only where the system allows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvel::platform {

// Bytes of a file mapped read-only, from its first byte. They stay readable
// while the object lives.
class FileMapping {
 public:
  virtual ~FileMapping() = default;
  const char* Data() const noexcept { return data_; }
  std::uint64_t Size() const noexcept { return size_; }

 protected:
  FileMapping(const char* data, std::uint64_t size) : data_(data), size_(size) {}

 private:
  const char* data_;
  std::uint64_t size_;
};

class SharedReadFile {
 public:
  SharedReadFile() = default;
  SharedReadFile(SharedReadFile&& other) noexcept;
  SharedReadFile& operator=(SharedReadFile&& other) noexcept;
  SharedReadFile(const SharedReadFile&) = delete;
  SharedReadFile& operator=(const SharedReadFile&) = delete;
  ~SharedReadFile();

  // Fails with FileError as the other file helpers do.
  static SharedReadFile Open(const std::string& path);

  bool IsOpen() const noexcept { return handle_ != kNoHandle; }
  // The size of the file now.
  std::uint64_t Size() const;
  // Tells this file from another one later given the same name (inode and
  // device, or the volume's file index); 0 when the system cannot tell.
  std::uint64_t Identity() const;
  // When the file was last written, in the system's own units: only to be
  // compared with another reading of the same file.
  std::uint64_t LastWriteTime() const;
  // Reads up to length bytes at offset; fewer only at the end of the file.
  // Safe to call from several threads at once.
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t length) const;
  // The first offset from offset on that may hold other bytes than zeros:
  // a hole of a sparse file is skipped where the system tells of holes.
  // The file's size when only a hole follows.
  std::uint64_t DataFrom(std::uint64_t offset) const;
  // Maps the first length bytes, nothing when the system cannot (a file
  // larger than the address space, say). A mapping must not be read past
  // the file's current end: a file emptied under it loses its pages.
  std::unique_ptr<FileMapping> Map(std::uint64_t length) const;

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  explicit SharedReadFile(std::intptr_t handle) noexcept : handle_(handle) {}
  std::intptr_t handle_ = kNoHandle;
};

}  // namespace orvel::platform
