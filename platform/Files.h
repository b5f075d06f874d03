#pragma once
// File facilities the programs need beyond the standard library: a file that
// only one writer may hold at a time while others read it, shared reading,
// moving with replacement, and error codes with the system's texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvel::platform {

// Error codes as the programs report them. A failure that none of these
// describes carries the operating system's own error number.
enum FileErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kSharingViolation = 32,
  kDiskFull = 112,
  kDeviceError = 1117,  // a read or write error of the storage device
};

// A failed file operation with its code; what() is the system's text.
class FileError : public std::runtime_error {
 public:
  explicit FileError(int code);
  int Code() const noexcept { return code_; }

 private:
  int code_;
};

// A write that failed after written bytes of it had reached the file.
class WriteError : public FileError {
 public:
  WriteError(int code, std::size_t written) : FileError(code), written_(written) {}
  std::size_t Written() const noexcept { return written_; }

 private:
  std::size_t written_;
};

// A file held open for writing. While one is open on a path, opening another
// for writing on the same file, from this or any other process, fails with
// kSharingViolation; readers are never refused. Not thread-safe: the owner
// serialises its calls.
class ExclusiveWriteFile {
 public:
  ExclusiveWriteFile() = default;
  ExclusiveWriteFile(ExclusiveWriteFile&& other) noexcept;
  ExclusiveWriteFile& operator=(ExclusiveWriteFile&& other) noexcept;
  ExclusiveWriteFile(const ExclusiveWriteFile&) = delete;
  ExclusiveWriteFile& operator=(const ExclusiveWriteFile&) = delete;
  ~ExclusiveWriteFile();

  // Opens or creates the file. With append the existing bytes are kept and
  // writes go to the end; without it the file is emptied once the writer
  // holds it. A file without any write permission bit counts as read-only
  // for everybody, root included, and is refused with kAccessDenied. On
  // Windows a file being deleted (delete pending) is refused too, with the
  // system's code for it: what was written to it would go with it.
  static ExclusiveWriteFile Open(const std::string& path, bool append);

  bool IsOpen() const noexcept { return handle_ >= 0; }

  // The size of the file now; another program may have emptied it.
  std::uint64_t EndOffset() const;
  // Its size when this writer opened it, after emptying it if asked to.
  std::uint64_t SizeAtOpen() const noexcept { return sizeAtOpen_; }
  // The file's identity, as its FileStamp gives it, to tell whether its
  // path still names it. Where a held file cannot be deleted or replaced
  // (Windows) it is 0, as in the stamps.
  std::uint64_t Identity() const noexcept { return identity_; }

  // Hands all pieces to the operating system, in order, looping over short
  // writes. On failure (a full disk) a WriteError tells how many bytes were
  // written; they stay.
  void WriteAll(std::span<const std::string_view> pieces);

  // Closes the file and lets other writers in; a failure is reported.
  void Close();

  // Whether a writer can stay open without holding its file, leaving it to
  // other programs to hold, move, delete and read as if it were closed:
  // where the system's locks are apart from its open files (not Windows).
  static bool CanStayOpenUnheld() noexcept;
  // Lets other writers in while the file stays open (only where
  // CanStayOpenUnheld); Hold takes it back, failing with kSharingViolation
  // while another writer holds it.
  void Unhold();
  void Hold();

 private:
  ExclusiveWriteFile(std::intptr_t handle, std::uint64_t sizeAtOpen, std::uint64_t identity = 0) noexcept
      : handle_(handle), sizeAtOpen_(sizeAtOpen), identity_(identity) {}
  std::intptr_t handle_ = -1;
  std::uint64_t sizeAtOpen_ = 0;
  std::uint64_t identity_ = 0;
};

// Reads the whole file as it is now, while a writer may be appending to it.
std::string ReadFileShared(const std::string& path);

// True when an ExclusiveWriteFile holds the file, in any process.
bool IsHeldByWriter(const std::string& path);

// Renames source to target, replacing a file of the target's name. Fails
// with kSharingViolation while a writer holds the source: the service's open
// files must not be moved from under it. On failure both files are
// unchanged.
void RenameReplacing(const std::string& source, const std::string& target);

// What tells one version of a file from another without reading it: its
// identity on the volume (0 on Windows), size and times (nanoseconds since
// 1970), and whether ExclusiveWriteFile::Open would refuse it as read-only
// (no write permission at all, the read-only attribute on Windows, or not a
// plain file). A file that does not exist has the stamp with Exists false.
struct FileStamp {
  bool Exists = false;
  std::uint64_t Identity = 0;
  std::uint64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  std::int64_t ChangedNs = 0;
  bool ReadOnly = false;
  bool operator==(const FileStamp&) const = default;
};

// The file's stamp now, in one call to the system; nothing when the system
// cannot tell (a folder on the way that may not be searched, say).
std::optional<FileStamp> StampOf(const std::string& path);

// The operating system's message for one of the codes above or for an error
// number of its own; empty when it has none.
std::string ErrorText(int code);

}  // namespace orvel::platform
