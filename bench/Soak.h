#pragma once

#include "bench/LoadOptions.h"

// The soak run: mixed load on many ports for a long time against a running
// recorder, then byte accounting and a short report.
//
// Workers own disjoint sets of ports, so on every port the connections follow
// one another in a known order. Most connections send a printout (text or
// binary, in writes of varied size, slowly, or a byte at a time) and then
// half-close and wait for the server to close, so every byte they sent must be
// in the file, in order. Some are taken over by a second connection on the
// same port, reset mid-chunk, or vanish without sending; only a prefix of those
// is required. At regular quiet points (no client connection open) the
// recorder's open descriptors, memory and threads are sampled; from the second
// minute on they must stay flat.
//
// Options: --base --count (ports) --seconds --dir --pid (the recorder)
// --workers --think-ms (pause between a worker's connections) --sample-s.
int RunSoak(const LoadOptions& options);
