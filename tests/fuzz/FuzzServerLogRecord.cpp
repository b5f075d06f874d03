// Records of any text written by TServerLog, as the service writes its
// printouts (AddRecord, a converted chunk with its CR LF) and its event lines
// (AddLine, with a time stamp), and read back. The input is a run of
// entries: a control byte, two bytes of length (little-endian), the text.
// The control byte's bits: AddRecord rather than AddLine, no time stamp, the
// record's place asked for, queued while the writer is not open yet. The file
// must hold every record in order, each place reported must be its record's,
// and queued records must be written when the writer opens.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/OrvelServerLog.h"

namespace {

constexpr std::uint8_t kAsRecord = 1;
constexpr std::uint8_t kNoTimeStamp = 2;
constexpr std::uint8_t kReported = 4;
constexpr std::uint8_t kQueued = 8;
// "[YYYY-MM-DD hh:nn:ss,zzz]: "
constexpr std::size_t kTimeStampLength = 27;

const std::string& FilePath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/orvel-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    return std::string(pattern) + "/06000.mon";
  }();
  return path;
}

struct TEntry {
  std::uint8_t Control = 0;
  std::string Text;
};

std::vector<TEntry> Entries(std::string_view input) {
  std::vector<TEntry> entries;
  while (input.size() >= 3) {
    const auto control = static_cast<std::uint8_t>(input[0]);
    const std::size_t length =
        static_cast<std::size_t>(static_cast<std::uint8_t>(input[1])) |
        static_cast<std::size_t>(static_cast<std::uint8_t>(input[2])) << 8;
    input.remove_prefix(3);
    const std::string_view text = input.substr(0, length);
    input.remove_prefix(text.size());
    entries.push_back({control, std::string(text)});
  }
  return entries;
}

// What the caller of AddRecord hands over: the text with its CR LF.
std::string AsRecord(const std::string& text) { return text.ends_with("\r\n") ? text : text + "\r\n"; }

// The record's bytes in the file after its time stamp.
std::string Written(const TEntry& entry) {
  if (entry.Control & kAsRecord) return AsRecord(entry.Text);
  return std::string(orvel::RecordText(entry.Text)) + "\r\n";
}

std::size_t StampLength(const TEntry& entry) { return entry.Control & kNoTimeStamp ? 0 : kTimeStampLength; }

orvel::TRecordSpan Add(orvel::TServerLog& log, const TEntry& entry) {
  const bool omit = entry.Control & kNoTimeStamp;
  const auto place = entry.Control & kReported ? orvel::TRecordPlace::Reported : orvel::TRecordPlace::Unreported;
  if (entry.Control & kAsRecord) return log.AddRecord(AsRecord(entry.Text), omit, place);
  return log.AddLine(entry.Text, omit, place);
}

bool LooksLikeTimeStamp(std::string_view stamp) {
  return stamp.size() == kTimeStampLength && stamp[0] == '[' && stamp[11] == ' ' && stamp[20] == ',' &&
         stamp[24] == ']' && stamp[26] == ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<TEntry> entries = Entries({reinterpret_cast<const char*>(data), size});
  std::vector<orvel::TRecordSpan> spans;
  std::vector<bool> queued;
  {
    orvel::TServerLog log("");
    bool queueing = true;
    for (const TEntry& entry : entries) {
      if (queueing && !(entry.Control & kQueued)) {
        log.Open(FilePath(), false);
        queueing = false;
      }
      queued.push_back(queueing);
      spans.push_back(Add(log, entry));
    }
    log.Open(FilePath(), false);
  }
  const std::string file = orvel::LoadFileShared(FilePath());
  std::size_t at = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t start = at;
    const std::size_t stamp = StampLength(entries[i]);
    if (stamp > 0 && !LooksLikeTimeStamp(std::string_view(file).substr(at, stamp))) std::abort();
    const std::string written = Written(entries[i]);
    if (file.compare(at + stamp, written.size(), written) != 0) std::abort();
    at += stamp + written.size();
    // Only a record written at once, and asked for, knows its place.
    const bool placed = (entries[i].Control & kReported) && !queued[i];
    const orvel::TRecordSpan expected = placed ? orvel::TRecordSpan{start, at} : orvel::TRecordSpan{};
    if (spans[i].Start != expected.Start || spans[i].End != expected.End) std::abort();
  }
  if (at != file.size()) std::abort();
  return 0;
}
