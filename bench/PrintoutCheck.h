#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Checks a recorded file against what the peers sent.
//
// A printout file holds each received chunk as one line: every LF turned into
// CR LF, and a line end added where a chunk did not end with one. The sender
// does not know where the chunks ended, so the check removes every CR and
// matches the sent bytes in order, allowing only LF bytes to be skipped (the
// line ends added at chunk boundaries). Inputs must carry no CR of their own.

// What one connection sent. A connection that was taken over or reset may have
// been recorded only in part: any prefix of its bytes, possibly none, is then
// accepted. Where such connections occur, every connection's bytes must start
// with kConnectionMark followed by something unique to the connection, and
// the mark must occur nowhere else: the next mark in the file is where a cut
// connection's prefix ends.
inline constexpr char kConnectionMark = '\x01';

struct SentConnection {
  std::string_view Bytes;
  bool MayBeCut = false;
};

struct CheckResult {
  bool Ok = true;
  std::string Problem;  // empty when Ok
  std::size_t CutConnections = 0;  // connections allowed a prefix that were recorded in part
  std::size_t LostBytes = 0;       // bytes of those connections that are not in the file
};

// The printout file of a port, against the connections recorded on that port in
// the order they were served.
CheckResult CheckPrintout(std::string_view printout, std::span<const SentConnection> sent);

// A plain copy (as a byte-for-byte recorder writes it): the file equals the input.
CheckResult CheckExactCopy(std::string_view file, std::string_view sent);
