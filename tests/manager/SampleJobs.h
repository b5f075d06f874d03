#pragma once
// The printout with jobs that the pictures of both toolkits' viewers show
// (06010.mon with its index, and an empty 06011.mon).

#include <iterator>
#include <string>

#include "tests/support/TempDir.h"

namespace orvel::test {

// A printout of five jobs from three hosts with its index; the fourth job
// is the second sent again.
inline void WriteSampleJobs(const TempDir& dir) {
  struct {
    const char* time;
    const char* peer;
    const char* ending;
    std::string text;
  } const jobs[] = {
      {"08:15:02.114", "10.0.0.7:1025", "closed", "\x1B@DELIVERY NOTE 2026/0412\r\nitem\tqty\tprice\r\npaper A4\t5\t21.00\r\n\f"},
      {"10:42:03.250", "10.0.0.12:49152", "closed",
       "\x1B@\x1B" "EINVOICE 2026/1187\x1B" "F\r\nZak\xB3" "ad Us\xB3ug Drukarskich\r\nitem\tqty\tprice\r\n"
       "toner\t2\t310.00\r\nbinding\t12\t4.50\r\ntotal\t\t674.00\r\n\f"},
      {"10:58:40.902", "10.0.0.7:1025", "timeout", "STOCK LIST\r\nshelf 4\tpaper A4\t120\r\n"},
      {"11:03:11.006", "10.0.0.12:49153", "closed", ""},
      {"11:20:55.470", "10.0.0.31:1030", "takeover", "LABEL 77\r\n"},
  };
  std::string printout;
  std::string index = "#orvel-jobs\t1\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\r\n";
  for (std::size_t i = 0; i < std::size(jobs); ++i) {
    const std::string& text = i == 3 ? jobs[1].text : jobs[i].text;
    const std::size_t start = printout.size();
    printout += text;
    index += std::to_string(start) + "\t" + std::to_string(printout.size()) + "\t" + std::to_string(text.size()) +
             "\t2026-12-15T" + jobs[i].time + "+01:00\t2026-12-15T" + jobs[i].time + "+01:00\t" + jobs[i].peer +
             "\t" + jobs[i].ending + "\t" + std::string(32, static_cast<char>('a' + (i == 3 ? 1 : i))) + "\r\n";
  }
  WriteAll(dir.File("06010.mon"), printout);
  WriteAll(dir.File("06010.jobs"), index);
  WriteAll(dir.File("06011.mon"), "");
}

}  // namespace orvel::test
