#pragma once

#include <cstdint>
#include <string>

// The recorder's files as the load generator sees them from outside.

// dir/NNNNN.mon: the printout file of a port, the port filled to five digits.
std::string PrintoutPath(const std::string& dir, int port);
// The whole file; empty when it does not exist.
std::string ReadWholeFile(const std::string& path);
// Size in bytes, or -1 when the file does not exist.
std::int64_t FileSize(const std::string& path);
// Waits until the file holds at least size bytes; false after timeoutMs.
bool WaitForFileSize(const std::string& path, std::int64_t size, int timeoutMs);
