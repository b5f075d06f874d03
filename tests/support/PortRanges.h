#pragma once
// Port ranges for tests that run side by side: each range is a block of its
// own, held by the test process that took it until it ends, so two tests
// never pick the same ports between checking a range and binding it. Blocks
// are taken least recently taken first, so that a block's ports have no
// connections left waiting out their close from the test before. They lie
// below the systems' ephemeral ports (Linux from 32768, Windows from 49152),
// where no outgoing connection takes a port from a listener.

#include <cstdint>
#include <string>

namespace orvel::test {

struct TPortBlocks {
  char Name;
  int FirstPort;
  int Size;
  int Count;
};

// A few large blocks for whole port ranges, many small ones for the rest.
inline constexpr TPortBlocks kLargePortBlocks{'L', 10240, 512, 20};
inline constexpr TPortBlocks kSmallPortBlocks{'S', 20480, 16, 768};

// Holds the named block for this process until it ends and notes it taken
// now; false when another process holds it. One backend per system.
bool HoldPortBlock(const std::string& name);
// When the named block was last taken, in the system's ticks; 0 if never.
std::int64_t PortBlockLastTaken(const std::string& name);

}  // namespace orvel::test
