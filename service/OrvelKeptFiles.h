#pragma once
// The ports' printouts and job indexes kept open between their connections.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/OrvelServerLog.h"

namespace orvel {

// What a kept file is, which decides how it is opened and when it must be
// opened anew.
enum class TKeptFileKind {
  Printout,  // opened anew when deleted, replaced or made read-only meanwhile
  JobIndex,  // also when emptied: its lines go below a header
};

// Opening and closing a port's files for every job would cost a busy port
// more than writing its records, so an index stays open, held against other
// writers, between the port's connections, and is closed once a tick of the
// idle check finds it unused since the tick before: a file left alone is
// let go within two ticks, for the operator and the archive. A printout
// stays open too where a writer can stay open without holding its file
// (platform::ExclusiveWriteFile::CanStayOpenUnheld): between connections
// other programs hold, move, delete and read it as a closed file, and a
// printout another writer holds when the next connection comes refuses it
// as at its opening. Elsewhere a printout closes with its connection. At
// most kMostKept are kept, the longest unused going first, so that many
// ports printing at once cannot run the process out of open files. Not
// thread-safe: the pool's lock serialises it.
class TKeptFiles {
 public:
  static constexpr std::size_t kMostKept = 64;

  // The open writer of fileName: the one kept, while its name still names
  // it as kind requires, else a newly opened one (an index with its header
  // written into an empty file). Fails as opening the file fails.
  std::unique_ptr<TServerLog> Take(const std::string& fileName, TKeptFileKind kind);
  // Keeps a writer for the port's next connection, or closes it where a
  // file of its kind cannot stay open.
  void Keep(std::unique_ptr<TServerLog> file, TKeptFileKind kind);
  // Closes the files not taken since the tick before; whether any is still
  // kept.
  bool CloseUnused();
  void CloseAll();

 private:
  struct Kept {
    std::unique_ptr<TServerLog> file;
    std::uint64_t keptAt = 0;  // when it was kept, counted in keepings
    bool usedSinceTick = true;
  };
  std::map<std::string, Kept> kept_;
  std::uint64_t keepings_ = 0;
};

}  // namespace orvel
