#pragma once
// The ports' job indexes kept open between their connections.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/OrvelServerLog.h"

namespace orvel {

// Opening and closing a port's index for every job would cost a busy port
// more than writing its lines, so an index stays open between the port's
// connections and is closed once a tick of the idle check finds it unused
// since the tick before. At most kMostKept are kept, the longest unused
// going first, so that many ports printing at once cannot run the process
// out of open files. Not thread-safe: the pool's lock serialises it.
class TJobIndexFiles {
 public:
  static constexpr std::size_t kMostKept = 64;

  // The open index of fileName: the one kept, while its name still names
  // it and it holds its header, else a newly opened one with the header
  // written into an empty file. Fails as opening the file fails.
  std::unique_ptr<TServerLog> Take(const std::string& fileName);
  // Keeps an index for the port's next connection.
  void Keep(std::unique_ptr<TServerLog> index);
  // Closes the indexes not taken since the tick before; whether any is
  // still kept.
  bool CloseUnused();
  void CloseAll();

 private:
  struct Kept {
    std::unique_ptr<TServerLog> index;
    std::uint64_t keptAt = 0;  // when it was kept, counted in keepings
    bool usedSinceTick = true;
  };
  std::map<std::string, Kept> kept_;
  std::uint64_t keepings_ = 0;
};

}  // namespace orvel
