#pragma once

#include <map>
#include <string>
#include <vector>

// The load generator's command line: a mode, then "--name value" pairs, then
// optionally "--" and a command to run.
class LoadOptions {
 public:
  LoadOptions(int argc, char** argv);

  const std::string& Mode() const { return mode_; }
  std::string Text(const std::string& name, const std::string& fallback = {}) const;
  long long Number(const std::string& name, long long fallback) const;
  // A required option; throws when missing.
  std::string Required(const std::string& name) const;
  const std::vector<std::string>& Command() const { return command_; }

 private:
  std::string mode_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> command_;
};
