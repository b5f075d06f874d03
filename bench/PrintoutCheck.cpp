#include "bench/PrintoutCheck.h"

#include <algorithm>

namespace {

CheckResult Failure(std::string problem) {
  CheckResult result;
  result.Ok = false;
  result.Problem = std::move(problem);
  return result;
}

// Every line end of a printout is CR LF, and the sent bytes carry no CR, so a
// lone CR or a bare LF means the conversion went wrong.
bool LineEndsAreCrLf(std::string_view printout, std::string& problem) {
  for (std::size_t k = 0; k < printout.size(); ++k) {
    const char c = printout[k];
    if (c == '\r' && (k + 1 == printout.size() || printout[k + 1] != '\n')) {
      problem = "CR not followed by LF at offset " + std::to_string(k);
      return false;
    }
    if (c == '\n' && (k == 0 || printout[k - 1] != '\r')) {
      problem = "LF without CR at offset " + std::to_string(k);
      return false;
    }
  }
  return true;
}

std::string WithoutCr(std::string_view printout) {
  std::string result;
  result.reserve(printout.size());
  std::copy_if(printout.begin(), printout.end(), std::back_inserter(result),
               [](char c) { return c != '\r'; });
  return result;
}

// Matches bytes in order against text[at, end), skipping the LF bytes that
// chunk boundaries added; leaves at after the last matched byte and returns
// how many bytes matched.
std::size_t MatchFrom(std::string_view text, std::size_t& at, std::string_view bytes, std::size_t end) {
  std::size_t matched = 0;
  for (; matched < bytes.size(); ++matched) {
    std::size_t probe = at;
    while (probe < end && text[probe] != bytes[matched] && text[probe] == '\n') ++probe;
    if (probe == end || text[probe] != bytes[matched]) break;
    at = probe + 1;
  }
  return matched;
}

bool OnlyLineEnds(std::string_view text, std::size_t from, std::size_t end) {
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char c) { return c == '\n'; });
}

}  // namespace

CheckResult CheckPrintout(std::string_view printout, std::span<const SentConnection> sent) {
  std::string problem;
  if (!LineEndsAreCrLf(printout, problem)) return Failure(problem);
  if (!printout.empty() && !printout.ends_with("\r\n")) return Failure("the file does not end with CR LF");

  const std::string text = WithoutCr(printout);
  CheckResult result;
  std::size_t at = 0;  // position in text
  for (std::size_t index = 0; index < sent.size(); ++index) {
    const std::string_view bytes = sent[index].Bytes;
    if (!sent[index].MayBeCut) {
      const std::size_t matched = MatchFrom(text, at, bytes, text.size());
      if (matched == bytes.size()) continue;
      return Failure("connection " + std::to_string(index) + ": byte " + std::to_string(matched) + " of " +
                     std::to_string(bytes.size()) + " not found (file position " + std::to_string(at) +
                     " without CRs)");
    }
    // A cut connection owns the file up to the next connection's mark, if what
    // is there is a prefix of its bytes; otherwise nothing of it was recorded.
    std::size_t ownStart = at;
    while (ownStart < text.size() && text[ownStart] == '\n') ++ownStart;
    const std::size_t end = std::min(text.find(kConnectionMark, ownStart + 1), text.size());
    std::size_t probe = at;
    std::size_t matched = MatchFrom(text, probe, bytes, end);
    if (OnlyLineEnds(text, probe, end)) {
      at = end;
    } else {
      matched = 0;
    }
    if (matched < bytes.size()) {
      ++result.CutConnections;
      result.LostBytes += bytes.size() - matched;
    }
  }
  if (!OnlyLineEnds(text, at, text.size())) {
    return Failure("the file holds bytes nobody sent, from position " + std::to_string(at) + " without CRs");
  }
  return result;
}

CheckResult CheckExactCopy(std::string_view file, std::string_view sent) {
  if (file == sent) return {};
  const auto [mine, theirs] = std::mismatch(file.begin(), file.end(), sent.begin(), sent.end());
  return Failure("the copy differs from the input at offset " + std::to_string(mine - file.begin()) + " (file " +
                 std::to_string(file.size()) + " bytes, input " + std::to_string(sent.size()) + ")");
}
