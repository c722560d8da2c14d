// Command flags with the conventions users know from Go tools: one or two
// dashes, "-name=value" or "-name value", booleans without a value, parsing
// that stops at the first non-flag or after a lone "--". Errors are reported
// on the flag set's output together with the flag list, and returned.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/duration.h"
#include "base/error.h"

namespace skrib {

// Returned by Parse for -h / -help, after the flag list has been printed.
extern const Error ErrHelp;  // "flag: help requested"

class FlagSet {
 public:
  // Messages go to `output` (standard error unless given).
  explicit FlagSet(std::string name);
  FlagSet(std::string name, std::ostream& output);
  ~FlagSet();
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Each returns a pointer to the value, owned by the flag set; it holds the
  // default until Parse sets it.
  std::string* String(const std::string& name, std::string default_value, std::string usage);
  bool* Bool(const std::string& name, bool default_value, std::string usage);
  Duration* DurationFlag(const std::string& name, Duration default_value, std::string usage);

  // Parses `args` (without the program or command word). May be called again
  // with the rest, as a command that takes flags around its arguments does.
  Result<void> Parse(const std::vector<std::string>& args);
  // The arguments left after the last Parse stopped.
  const std::vector<std::string>& Args() const { return rest_; }

  // "Usage of <name>:" and one block per flag, sorted by name.
  void PrintUsage() const;
  void PrintDefaults() const;

 private:
  struct Flag;
  Result<void> Failf(std::string message);
  Result<bool> ParseOne();

  std::string name_;
  std::ostream* output_;
  std::map<std::string, std::unique_ptr<Flag>> flags_;
  std::vector<std::string> rest_;
};

}  // namespace skrib
