#include "bench/BenchFiles.h"

#include "bench/BenchNet.h"
#include "common/OrvelNames.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

std::string PrintoutPath(const std::string& dir, int port) {
  return dir + "/" + orvel::PortFileName(static_cast<std::uint16_t>(port), orvel::kPrintoutExtension);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::int64_t FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return info.st_size;
}

bool WaitForFileSize(const std::string& path, std::int64_t size, int timeoutMs) {
  const std::int64_t deadline = NowMicros() + std::int64_t{timeoutMs} * 1000;
  while (FileSize(path) < size) {
    if (NowMicros() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}
