#pragma once
// Port ranges for tests that run side by side: each range is a block of its
// own, held by the test process that took it until it ends, so two tests
// never pick the same ports between checking a range and binding it. The
// blocks lie below the systems' ephemeral ports (Linux from 32768, Windows
// from 49152), where no outgoing connection takes a port from a listener.

#include <cstdint>

namespace orvel::test {

inline constexpr int kPortBlockSize = 512;
inline constexpr int kFirstBlockPort = 10240;
inline constexpr int kPortBlocks = (32768 - kFirstBlockPort) / kPortBlockSize;

// Holds the block for this process until it ends; false when another
// process holds it. One backend per system.
bool HoldPortBlock(int block);

}  // namespace orvel::test
