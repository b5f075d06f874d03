// A large job as the service records it, from chunks of a network's size:
// the size of its record of added line ends, how fast the viewer's job list
// reads an index holding it, and how fast the job comes back as sent (check
// and write, to a file discarded after). Prints one Markdown table.
//
// Usage: JobBytesBench [--mib N] [--chunk BYTES] [--dir DIR]
//   --mib N        the job's size as sent (default 1024)
//   --chunk BYTES  the largest chunk; chunks are 1 to BYTES bytes, most of
//                  them BYTES, as a network delivers them (default 1460)
//   --dir DIR      where the printout and its index are made (default /tmp)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/OrvelJobBytes.h"
#include "common/OrvelServerLog.h"
#include "manager/JobTable.h"
#include "service/OrvelSession.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct TMade {
  std::uint64_t Sent = 0;
  std::uint64_t Recorded = 0;
  std::uint64_t Chunks = 0;
  std::uint64_t AddedLineEnds = 0;
  std::uint64_t RecordBytes = 0;
};

// Writes the printout and the index as the service does: each chunk's line
// ends converted and its record closed with CR LF, the record lines of the
// added line ends before the job's line.
TMade MakeJob(const std::string& printoutFile, const std::string& indexFile, std::uint64_t bytes,
              std::size_t chunk) {
  TMade made;
  std::mt19937_64 random(1460);
  orvel::TServerLog printout(printoutFile);
  std::ofstream index(indexFile, std::ios::binary | std::ios::trunc);
  index << orvel::kJobIndexHeader << "\r\n";
  orvel::TLineEndRecordWriter record;
  std::string sent(chunk, '\0');
  std::string converted;
  while (made.Sent < bytes) {
    // Most chunks full, some cut short, as segments and reads cut a stream.
    const std::size_t size = static_cast<std::size_t>(
        std::min<std::uint64_t>(random() % 4 == 0 ? 1 + random() % chunk : chunk, bytes - made.Sent));
    for (std::size_t i = 0; i < size; i += 8) {
      const std::uint64_t word = random();
      std::memcpy(sent.data() + i, &word, std::min<std::size_t>(8, size - i));
    }
    converted.clear();
    orvel::ConvertLineEnds(std::string_view(sent.data(), size), converted);
    printout.AddLine(converted, true, orvel::TRecordPlace::Unreported);
    const bool added = orvel::AddsLineEnd(converted);
    made.AddedLineEnds += added ? 1 : 0;
    record.Chunk(size, added);
    for (std::string line; !(line = record.TakeFullLine()).empty();) {
      index << line << "\r\n";
      made.RecordBytes += line.size() + 2;
    }
    made.Sent += size;
    ++made.Chunks;
  }
  const std::string last = record.TakeLastLine();
  if (!last.empty()) {
    index << last << "\r\n";
    made.RecordBytes += last.size() + 2;
  }
  made.Recorded = printout.EndOffset();
  printout.Close();
  index.close();
  return made;
}

// The job's line, with the hash of the bytes as sent found by undoing them.
void AddJobLine(const std::string& printoutFile, const std::string& indexFile, const TMade& made) {
  const std::uint64_t indexSize = std::filesystem::file_size(indexFile);
  orvel::TIndexedJob job{{0, made.Recorded, made.Sent, "2026-12-18T03:00:00.000+00:00",
                          "2026-12-18T03:00:09.000+00:00", "10.0.0.7:1025", "closed", std::string(32, '0'),
                          made.RecordBytes},
                         indexSize};
  std::string hash;
  {
    std::ifstream in(printoutFile, std::ios::binary);
    orvel::TByteSource source = [&in](char* buffer, std::size_t size) {
      in.read(buffer, static_cast<std::streamsize>(size));
      return static_cast<std::size_t>(in.gcount());
    };
    std::ifstream recordIn(indexFile, std::ios::binary);
    recordIn.seekg(static_cast<std::streamoff>(indexSize - made.RecordBytes));
    std::uint64_t left = made.RecordBytes;
    orvel::TLineEndRecordReader record([&recordIn, &left](char* buffer, std::size_t size) {
      recordIn.read(buffer, static_cast<std::streamsize>(std::min<std::uint64_t>(size, left)));
      left -= static_cast<std::uint64_t>(recordIn.gcount());
      return static_cast<std::size_t>(recordIn.gcount());
    });
    hash = orvel::UndoLineEnds(source, &record, {}).Hash;
  }
  job.Line.Hash = hash;
  std::ofstream index(indexFile, std::ios::binary | std::ios::app);
  index << orvel::FormatJobLine(job.Line) << "\r\n";
}

// The service's work for each chunk (the conversion and the printout's
// write) against the record's share of it, both the median of five turns:
// the record's cost on the write path.
double RecordCost(const std::string& file, std::size_t chunk) {
  constexpr int kChunks = 20000;
  std::mt19937_64 random(7);
  std::string sent(chunk, '\0');
  for (char& byte : sent) byte = static_cast<char>(random());
  std::vector<std::string> converted(7);
  for (std::size_t i = 0; i < converted.size(); ++i) orvel::ConvertLineEnds(std::string_view(sent.data(), chunk - i), converted[i]);
  const auto chunkWork = [&] {
    std::filesystem::remove(file);
    orvel::TServerLog printout(file);
    std::string out;
    const auto started = Clock::now();
    for (int i = 0; i < kChunks; ++i) {
      out.clear();
      orvel::ConvertLineEnds(std::string_view(sent.data(), chunk - static_cast<std::size_t>(i % 7)), out);
      printout.AddLine(out, true, orvel::TRecordPlace::Unreported);
    }
    const double seconds = Seconds(started);
    printout.Close();
    return seconds;
  };
  const auto recordWork = [&] {
    orvel::TLineEndRecordWriter record;
    std::uint64_t lines = 0;
    const auto started = Clock::now();
    for (int i = 0; i < kChunks; ++i) {
      const auto k = static_cast<std::size_t>(i % 7);
      record.Chunk(chunk - k, orvel::AddsLineEnd(converted[k]));
      lines += record.TakeFullLine().size();
    }
    const double seconds = Seconds(started);
    return lines == UINT64_MAX ? 0 : seconds;
  };
  std::vector<double> whole, share;
  for (int i = 0; i < 5; ++i) {
    whole.push_back(chunkWork());
    share.push_back(recordWork());
  }
  std::sort(whole.begin(), whole.end());
  std::sort(share.begin(), share.end());
  std::filesystem::remove(file);
  return share[2] / whole[2];
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = 1024;
  std::size_t chunk = 1460;
  std::string dir = "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--mib") mib = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--chunk") chunk = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--dir") dir = argv[i + 1];
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  const std::string printoutFile = dir + "/JobBytesBench.mon";
  const std::string indexFile = dir + "/JobBytesBench.jobs";
  const std::string savedFile = dir + "/JobBytesBench.prn";
  std::filesystem::remove(printoutFile);
  auto started = Clock::now();
  const TMade made = MakeJob(printoutFile, indexFile, mib << 20, chunk);
  AddJobLine(printoutFile, indexFile, made);
  const double making = Seconds(started);
  const std::uint64_t indexSize = std::filesystem::file_size(indexFile);

  // The viewer's job list: the whole index read in the pieces it reads.
  std::string indexText(indexSize, '\0');
  std::ifstream(indexFile, std::ios::binary).read(indexText.data(), static_cast<std::streamsize>(indexSize));
  started = Clock::now();
  orvel::TJobTableReader reader(made.Recorded);
  for (std::size_t at = 0; at < indexText.size(); at += 1 << 20) reader.Add(std::string_view(indexText).substr(at, 1 << 20));
  const orvel::TJobTable table = reader.Finish();
  const double listing = Seconds(started);
  if (table.Count() != 1 || !table.Job(0).KeepsLineEnds) {
    std::fprintf(stderr, "the job list did not read the job\n");
    return 1;
  }

  const auto jobs = orvel::IndexedJobs(indexText);
  started = Clock::now();
  const auto problem = orvel::CheckJobAsSent(printoutFile, indexFile, jobs.at(0));
  const double checking = Seconds(started);
  started = Clock::now();
  std::optional<std::string> written;
  {
    std::ofstream out(savedFile, std::ios::binary | std::ios::trunc);
    written = orvel::WriteJob(printoutFile, indexFile, jobs.at(0), orvel::TJobForm::AsSent,
                              [&out](std::string_view bytes) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
  }
  const double writing = Seconds(started);
  const bool exact = !problem && !written && std::filesystem::file_size(savedFile) == made.Sent;
  std::filesystem::remove(savedFile);
  std::filesystem::remove(printoutFile);
  std::filesystem::remove(indexFile);

  std::printf("A job of %llu MiB sent in %llu chunks of up to %zu bytes (made in %.1f s):\n\n",
              static_cast<unsigned long long>(mib), static_cast<unsigned long long>(made.Chunks), chunk, making);
  std::printf("| figure | value | goal |\n|---|---|---|\n");
  std::printf("| line ends added | %llu |  |\n", static_cast<unsigned long long>(made.AddedLineEnds));
  std::printf("| record of added line ends in the index | %.2f MiB (%.2f bytes a chunk, %.3f %% of the printout) |  |\n",
              static_cast<double>(made.RecordBytes) / (1 << 20),
              static_cast<double>(made.RecordBytes) / static_cast<double>(made.Chunks),
              100.0 * static_cast<double>(made.RecordBytes) / static_cast<double>(made.Recorded));
  std::printf("| viewer's job list reads that index | %.1f ms |  |\n", listing * 1000);
  std::printf("| check as sent (count and hash) | %.2f GB/s (%.2f s) | ≥ 1 GB/s |\n",
              static_cast<double>(made.Sent) / 1e9 / checking, checking);
  std::printf("| write as sent to a file | %.2f GB/s (%.2f s) | ≥ 1 GB/s |\n",
              static_cast<double>(made.Sent) / 1e9 / writing, writing);
  std::printf("| the bytes came back as sent | %s |  |\n", exact ? "yes" : "**no**");
  std::printf("| the record's cost on the service's work per chunk (convert and write %zu bytes) | %.2f %% | ≤ 2 %% |\n",
              chunk, 100 * RecordCost(printoutFile, chunk));
  return exact ? 0 : 1;
}
