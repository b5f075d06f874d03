// One record of any text written by TServerLog and read back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/OrvelServerLog.h"

namespace {

const std::string& FilePath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/orvel-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    return std::string(pattern) + "/06000.mon";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    orvel::TServerLog log("");
    log.Open(FilePath(), false);
    log.AddLine(text, true);
  }
  std::string expected = text;
  if (expected.size() > 2 && expected.ends_with("\r\n")) expected.resize(expected.size() - 2);
  expected += "\r\n";
  if (orvel::LoadFileShared(FilePath()) != expected) std::abort();
  return 0;
}
