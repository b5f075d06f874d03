/*
 * Gives read access to one file through a Windows handle that a SharedReadFile owns. Open creates
 * the handle; moving the object passes it on and leaves kNoHandle behind, so that one object
 * closes it. ReadAt copies bytes from a given position, while Map returns a view that holds no
 * reference to the SharedReadFile. Failures throw through ThrowLastError, except that Identity
 * answers 0 and Map null.
 */
#include "platform/SharedReadFile.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/Files.h"
#include "platform/windows/FileHandle.h"

namespace orvel::platform {
namespace {

// Owns the mapped view: the base class gets the pointer for reading, and view_ keeps it for the
// unmapping in the destructor.
class MappedView final : public FileMapping {
 public:
  MappedView(const void* view, std::uint64_t length) : FileMapping(static_cast<const char*>(view), length), view_(view) {}
  ~MappedView() override { UnmapViewOfFile(view_); }

 private:
  const void* view_;
};

}  // namespace

SharedReadFile::SharedReadFile(SharedReadFile&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

SharedReadFile& SharedReadFile::operator=(SharedReadFile&& other) noexcept {
  if (this != &other) {
    // The handle held so far is closed first, or it would leak when the other one replaces it.
    if (IsOpen()) CloseHandle(AsHandle(handle_));
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

SharedReadFile::~SharedReadFile() {
  if (IsOpen()) CloseHandle(AsHandle(handle_));
}

// Every sharing mode, so that the service goes on writing, appending and
// renaming the file while it is shown.
SharedReadFile SharedReadFile::Open(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowLastError();
  return SharedReadFile(reinterpret_cast<std::intptr_t>(file));
}

std::uint64_t SharedReadFile::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(handle_), &size)) ThrowLastError();
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::uint64_t SharedReadFile::Identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  // 0 stands for an identity that could not be read. Otherwise the volume's serial number is
  // folded into the upper 24 bits of the file index.
  if (!GetFileInformationByHandle(AsHandle(handle_), &info)) return 0;
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow) ^
         (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 40);
}

std::uint64_t SharedReadFile::LastWriteTime() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(AsHandle(handle_), &info)) ThrowLastError();
  return static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
}

// With an offset in the OVERLAPPED block each read names its own position,
// so reads from several threads do not disturb one another.
std::size_t SharedReadFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t length) const {
  std::size_t done = 0;
  while (done < length) {
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    // ReadFile counts in a DWORD, so one call asks for at most 1 GiB; 3 GiB take at least three
    // rounds.
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), buffer + done, ask, &got, &at)) {
      // A read that starts at the end of the file fails with this code when an OVERLAPPED block is
      // given. It ends the loop, and the caller sees a count below length.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      ThrowLastError();
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Holes are not looked for: every byte is read.
std::uint64_t SharedReadFile::DataFrom(std::uint64_t offset) const { return offset; }

std::unique_ptr<FileMapping> SharedReadFile::Map(std::uint64_t length) const {
  // CreateFileMapping takes a size of 0 as the whole file, so an empty request is answered here.
  if (length == 0 || length > std::numeric_limits<SIZE_T>::max()) return nullptr;
  const HANDLE section = CreateFileMappingA(AsHandle(handle_), nullptr, PAGE_READONLY, static_cast<DWORD>(length >> 32),
                                           static_cast<DWORD>(length), nullptr);
  if (section == nullptr) return nullptr;
  const void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(length));
  // The view keeps the section alive.
  CloseHandle(section);
  if (view == nullptr) return nullptr;
  return std::make_unique<MappedView>(view, length);
}

}  // namespace orvel::platform
