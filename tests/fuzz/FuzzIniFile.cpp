// Any configuration file content and any value text through the ini reader
// and its integer rules.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/IniFile.h"

namespace {

// A plain-decimal reading to compare the integer rules against.
bool DecimalReference(const std::string& text, long long& value) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i == text.size() || text.find_first_not_of("0123456789", i) != std::string::npos) return false;
  if (text.size() - i > 15) return false;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

void CheckIntegerRules(const std::string& text) {
  const auto parsed = orvel::TIniFile::ParseInteger(text);
  long long reference = 0;
  if (!DecimalReference(text, reference)) return;
  const bool fits = reference >= INT32_MIN && reference <= INT32_MAX;
  if (fits != parsed.has_value() || (fits && *parsed != reference)) std::abort();
}

void CheckFileReading(const std::string& content) {
  const int fd = memfd_create("ini", 0);
  if (fd < 0) std::abort();
  if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
  const orvel::TIniFile ini("/proc/self/fd/" + std::to_string(fd));
  for (const char* key : {"PortMin", "PortMax", "Port", "CreateLog"}) {
    const std::string value = ini.ReadString("Communication", key, "");
    if (value.size() > 2047) std::abort();
    (void)ini.ReadInteger("Communication", key, 6000);
    (void)ini.ReadBool("Communication", key, false);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckIntegerRules(input);
  CheckFileReading(input);
  return 0;
}
