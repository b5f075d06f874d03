#pragma once
// A file's bytes read where they are needed, and its line index built on a
// worker thread while the pane already shows what is indexed.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "manager/LineIndex.h"
#include "platform/SharedReadFile.h"

namespace orvel {

// The bytes of an open file, read where they are needed: a read is kept in
// whole blocks, and the reads of the last 64 blocks' worth stay, so that
// only what is on screen is ever in memory and a read within what is kept
// is a view into it. A longer read (a long escape sequence, which each
// repaint reads again) is kept apart until the next one.
class TFileBytes final : public IByteSource {
 public:
  explicit TFileBytes(std::shared_ptr<const platform::SharedReadFile> file) : file_(std::move(file)) {}
  std::string_view Read(std::uint64_t offset, std::size_t length) const override;
  std::uint64_t ZerosFrom(std::uint64_t offset) const override;
  void ForgetFrom(std::uint64_t offset) override;
  std::unique_ptr<IByteSource> NewReader() const override { return std::make_unique<TFileBytes>(file_); }
  const platform::SharedReadFile& File() const { return *file_; }

 private:
  static constexpr std::size_t kKeptBytes = 64 * kBlockSize;
  static constexpr std::size_t kLongRead = std::size_t{1} << 20;
  // Bytes read from Offset; fewer than Asked where the file ended.
  struct TKept {
    std::uint64_t Offset = 0;
    std::size_t Asked = 0;
    std::string Bytes;
    bool Holds(std::uint64_t offset, std::size_t length) const {
      return offset >= Offset && offset - Offset <= Asked && length <= Asked - (offset - Offset);
    }
    std::string_view View(std::uint64_t offset, std::size_t length) const;
  };
  TKept ReadKept(std::uint64_t from, std::size_t length) const;

  std::shared_ptr<const platform::SharedReadFile> file_;
  mutable std::vector<TKept> kept_;  // the most recently used last
  mutable std::size_t keptBytes_ = 0;
  mutable TKept long_;
};

// What a reader saw of a file that the service only appends to, so that an
// append is told from any other change.
class TFileVersion {
 public:
  // Notes the file as read up to size.
  void Note(const platform::SharedReadFile& file, std::uint64_t size);
  std::uint64_t Size() const { return size_; }
  // Whether file (the same name opened anew) holds what was read, perhaps
  // with bytes after it: the same file, no smaller, its last bytes read as
  // they were and, at the same size, not written since.
  bool AppendedOnly(const platform::SharedReadFile& file) const;
  // Whether file differs in size, identity or time of writing: a look
  // without reading.
  bool Changed(const platform::SharedReadFile& file) const;

 private:
  static constexpr std::size_t kEndBytesKept = 32;
  std::uint64_t identity_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t writeTime_ = 0;
  std::string endBytes_;
};

// Indexes the bytes of file from where an index has come up to end, on a
// thread of its own; the owner takes the lines found so far whenever it
// likes. Destroying it stops the work.
class TLineIndexer {
 public:
  TLineIndexer(std::shared_ptr<const platform::SharedReadFile> file, const TScanState& from, std::uint64_t end);
  ~TLineIndexer();
  TLineIndexer(const TLineIndexer&) = delete;
  TLineIndexer& operator=(const TLineIndexer&) = delete;

  // Moves the lines found since the last call into index; true once every
  // byte up to the end is in. A read that failed is raised here.
  bool TakeInto(TLineIndex& index);
  std::uint64_t End() const { return end_; }

 private:
  void Run();
  void Publish(TLineIndexBuilder& builder);

  const std::shared_ptr<const platform::SharedReadFile> file_;
  const std::uint64_t end_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<TLineMark> marks_;
  TScanState state_;
  bool done_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace orvel
