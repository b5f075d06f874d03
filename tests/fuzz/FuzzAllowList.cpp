// Any configuration file content through the AllowFrom and ListenAddress
// readers: the whole input as the file, and as the list's text itself.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/IniFile.h"
#include "service/OrvelAllowList.h"

namespace {

std::string Dotted(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

// A list either fails as a whole or allows what its entries say; the
// probes are the addresses the text itself names.
void CheckList(const std::string& text) {
  orvel::TAllowList list;
  try {
    list = orvel::TAllowList::Parse(text);
  } catch (const orvel::EAllowListError& e) {
    if (std::string(e.what()).size() > 200) std::abort();  // an entry is quoted, never the whole value
    return;
  }
  if (list.AllowsEveryone() != (list.Size() == 0)) std::abort();
  if (list.Size() > text.size()) std::abort();
  std::size_t at = 0;
  while ((at = text.find_first_not_of(", \t", at)) != std::string::npos) {
    const std::size_t end = std::min(text.find_first_of(", \t", at), text.size());
    const std::string entry = text.substr(at, end - at);
    const auto address = orvel::ParseIPv4Address(entry.substr(0, entry.find('/')));
    if (!address || !list.Allows(*address)) std::abort();  // every entry allows its own address
    at = end;
  }
}

void CheckAddress(const std::string& text) {
  const auto address = orvel::ParseIPv4Address(text);
  if (address && orvel::ParseIPv4Address(Dotted(*address)) != address) std::abort();
}

void CheckFile(const std::string& content) {
  const int fd = memfd_create("ini", 0);
  if (fd < 0) std::abort();
  if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
  const orvel::TIniFile ini("/proc/self/fd/" + std::to_string(fd));
  CheckList(ini.ReadString("Communication", "AllowFrom", ""));
  CheckAddress(ini.ReadString("Communication", "ListenAddress", ""));
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckList(input);
  CheckAddress(input);
  CheckFile(input);
  return 0;
}
