/*
 * The constructor splits argv once into a mode, named values and a trailing command, throwing on
 * malformed input. The lookups then only read the stored text, so a value is converted when asked
 * for.
 */
#include "bench/LoadOptions.h"

#include <stdexcept>

LoadOptions::LoadOptions(int argc, char** argv) {
  if (argc < 2) throw std::runtime_error("no mode given");
  mode_ = argv[1];
  for (int k = 2; k < argc; ++k) {
    const std::string word = argv[k];
    // Tested before the option check, which would take a bare "--" for an option with an empty
    // name.
    if (word == "--") {
      command_.assign(argv + k + 1, argv + argc);
      return;
    }
    if (word.rfind("--", 0) != 0 || k + 1 == argc) throw std::runtime_error("bad option " + word);
    values_[word.substr(2)] = argv[++k];
  }
}

std::string LoadOptions::Text(const std::string& name, const std::string& fallback) const {
  const auto found = values_.find(name);
  return found == values_.end() ? fallback : found->second;
}

long long LoadOptions::Number(const std::string& name, long long fallback) const {
  const auto found = values_.find(name);
  return found == values_.end() ? fallback : std::stoll(found->second);
}

std::string LoadOptions::Required(const std::string& name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) throw std::runtime_error("option --" + name + " is required");
  return found->second;
}
