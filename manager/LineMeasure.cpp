#include "manager/LineMeasure.h"

#include <algorithm>

#include "manager/FileLines.h"

namespace orvel {
namespace {

// The scan looks at its stop flag between steps of this many bytes: a few
// milliseconds for the slowest bytes.
constexpr std::size_t kStep = 1 << 20;

std::string LineInMemory(const TTextLines& lines, const TLineSpan& span) {
  if (lines.FromFile()) return {};
  return std::string(lines.Bytes().substr(static_cast<std::size_t>(span.Start), static_cast<std::size_t>(span.Length)));
}

}  // namespace

TLineMeasure::TLineMeasure(const TTextLines& lines, std::size_t index, const TLineSpan& span,
                           const TLineLayout& layout, bool escTokens, const TLineCheckpoints& known)
    : index_(index),
      span_(span),
      layout_(layout),
      escTokens_(escTokens),
      file_(lines.File()),
      bytes_(LineInMemory(lines, span)),
      own_(known),
      found_(known) {
  done_ = known.Reached().Byte;
  thread_ = std::thread([this] {
    try {
      Run();
    } catch (...) {
      const std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
    }
    finished_ = true;
  });
}

TLineMeasure::~TLineMeasure() {
  stop_ = true;
  thread_.join();
}

void TLineMeasure::Run() {
  const TMemoryBytes memory(bytes_);
  std::unique_ptr<TFileBytes> file;
  if (file_) file = std::make_unique<TFileBytes>(file_);
  const IByteSource& source = file ? static_cast<const IByteSource&>(*file) : memory;
  const TLineSpan span = file ? span_ : TLineSpan{0, span_.Length};
  const TSourceLineBytes bytes(source, span, file_.get());
  for (std::size_t target = own_.Reached().Byte; target < bytes.Size() && !own_.ReachedEnd() && !stop_;) {
    target = std::min(bytes.Size(), target + kStep);
    layout_.ColumnOf(bytes, escTokens_, target, &own_);
    const std::lock_guard lock(mutex_);
    found_.Merge(own_);
    done_ = own_.Reached().Byte;
  }
}

bool TLineMeasure::TakeInto(TLineCheckpoints& checkpoints) {
  const std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
  checkpoints.Merge(found_);
  return found_.ReachedEnd();
}

}  // namespace orvel
