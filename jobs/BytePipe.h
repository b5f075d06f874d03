#pragma once
// Hands bytes that one function pushes to another that pulls them: the
// writer of a job as sent pushes it to a sink, the renderer asks its source
// for bytes. The writer runs on its own thread and waits while the reader
// has not taken what it wrote, so that at most a few pieces are held
// however long the job is.

#include <cstddef>
#include <functional>

#include "common/OrvelJobBytes.h"

namespace orvel {

// Runs write (on a thread of its own) and read together: read's source
// gives the bytes write hands to its sink, then 0 once write has returned.
// An exception of either is thrown here after both have stopped; one of
// read stops write at its next bytes. read need not take every byte.
void PipeBytes(const std::function<void(const TByteSink&)>& write,
               const std::function<void(const TByteSource&)>& read);

}  // namespace orvel
