#include "platform/Files.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <stdexcept>
#include <vector>

#include "platform/windows/FileHandle.h"
#include "platform/windows/SystemText.h"

// The codes of Files.h are Windows' own error codes, so failures pass
// through as GetLastError gives them.

namespace orvel::platform {

FileError::FileError(int code) : std::runtime_error(ErrorText(code)), code_(code) {}

ExclusiveWriteFile::ExclusiveWriteFile(ExclusiveWriteFile&& other) noexcept
    : handle_(other.handle_), sizeAtOpen_(other.sizeAtOpen_), identity_(other.identity_) {
  other.handle_ = -1;
}

ExclusiveWriteFile& ExclusiveWriteFile::operator=(ExclusiveWriteFile&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) CloseHandle(AsHandle(handle_));
    handle_ = other.handle_;
    sizeAtOpen_ = other.sizeAtOpen_;
    identity_ = other.identity_;
    other.handle_ = -1;
  }
  return *this;
}

ExclusiveWriteFile::~ExclusiveWriteFile() {
  if (IsOpen()) CloseHandle(AsHandle(handle_));
}

// The writer shares reading only: a second writer, here or in another
// process, fails with ERROR_SHARING_VIOLATION (32) from the system itself,
// and so does moving the file while it is held.
ExclusiveWriteFile ExclusiveWriteFile::Open(const std::string& path, bool append) {
  // Windows refuses writers on read-only files by itself; Wine run by root
  // would let them in, as its Unix permissions do not stop root.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    throw FileError(kAccessDenied);
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowLastError();
  ExclusiveWriteFile writer(reinterpret_cast<std::intptr_t>(file), 0);
  // A file that another program deleted while holding it with delete
  // sharing goes when that program lets go, with whatever was written to it
  // meanwhile; Windows itself refuses to open it, Wine need not.
  FILE_STANDARD_INFO standard{};
  if (GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) && standard.DeletePending)
    throw FileError(ERROR_DELETE_PENDING);
  LARGE_INTEGER end{};
  const bool positioned = append ? SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END) != 0
                                 : SetEndOfFile(file) != 0;
  if (!positioned) ThrowLastError();
  writer.sizeAtOpen_ = static_cast<std::uint64_t>(end.QuadPart);
  return writer;
}

void ExclusiveWriteFile::WriteAll(std::span<const std::string_view> pieces) {
  std::size_t total = 0;
  for (const auto piece : pieces) {
    std::size_t done = 0;
    while (done < piece.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(piece.size() - done, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(AsHandle(handle_), piece.data() + done, chunk, &written, nullptr))
        throw WriteError(static_cast<int>(GetLastError()), total + written);
      done += written;
      total += written;
    }
  }
}

std::uint64_t ExclusiveWriteFile::EndOffset() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(handle_), &size)) ThrowLastError();
  return static_cast<std::uint64_t>(size.QuadPart);
}

void ExclusiveWriteFile::Close() {
  if (!IsOpen()) return;
  const HANDLE file = AsHandle(handle_);
  handle_ = -1;
  if (!CloseHandle(file)) ThrowLastError();
}

// An open handle keeps the file from being deleted or moved by others, so a
// writer here holds its file until it closes.
bool ExclusiveWriteFile::CanStayOpenUnheld() noexcept { return false; }

void ExclusiveWriteFile::Unhold() { throw std::logic_error("a file open for writing cannot be let go here"); }

void ExclusiveWriteFile::Hold() { throw std::logic_error("a file open for writing cannot be let go here"); }

// Readers let others write, append and move the file.
std::string ReadFileShared(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowLastError();
  std::string content;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) content.reserve(static_cast<std::size_t>(size.QuadPart));
  std::vector<char> buffer(65536);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      throw FileError(static_cast<int>(error));
    }
    if (got == 0) break;
    content.append(buffer.data(), got);
  }
  CloseHandle(file);
  return content;
}

std::optional<FileStamp> StampOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileStamp{};
    return std::nullopt;
  }
  // FILETIME counts 100 ns from 1601; the stamp counts from 1970.
  constexpr std::int64_t kFrom1601To1970 = 116444736000000000;
  const auto nanoseconds = [](const FILETIME& time) {
    const auto ticks = (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - kFrom1601To1970) * 100;
  };
  const auto size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const bool readOnly = (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
  return FileStamp{true, 0, size, nanoseconds(info.ftLastWriteTime), nanoseconds(info.ftCreationTime), readOnly};
}

bool IsHeldByWriter(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

void RenameReplacing(const std::string& source, const std::string& target) {
  if (!MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) ThrowLastError();
}

std::string ErrorText(int code) { return SystemText(static_cast<unsigned long>(code)); }

}  // namespace orvel::platform
