// Command flags: one or two dashes, "--name=value" or "--name value",
// booleans without a value, and a lone "--" to end the flags. Help (-h,
// -help, --help) goes to the help stream; an error goes to the error stream
// followed by the flag list, and is returned, so the caller decides the exit
// and nothing after a bad command line runs.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/duration.h"
#include "base/error.h"

namespace skrib {

// Returned by Parse for -h / -help / --help, after the help has been printed.
extern const Error ErrHelp;  // "flag: help requested"

class FlagSet {
 public:
  // Help goes to `out`; errors and the flag list after them go to `err`.
  explicit FlagSet(std::string name);
  FlagSet(std::string name, std::ostream& out, std::ostream& err);
  ~FlagSet();
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  const std::string& name() const { return name_; }

  // What --help shows above the flag list: the usage line(s) and a
  // paragraph on what the command does.
  void Describe(std::string synopsis, std::string description);

  // Each returns a pointer to the value, owned by the flag set; it holds the
  // default until Parse sets it. `placeholder` names the value in the flag
  // list ("--api URL").
  std::string* String(const std::string& name, std::string default_value, std::string usage,
                      std::string placeholder = "string");
  bool* Bool(const std::string& name, bool default_value, std::string usage);
  Duration* DurationFlag(const std::string& name, Duration default_value, std::string usage,
                         std::string placeholder = "duration");

  // A further check on a flag's value, run as soon as the flag is set; its
  // error is reported as an invalid value of that flag.
  using Check = std::function<Result<void>()>;
  void Require(const std::string& name, Check check);

  // Parses `args` (without the program or command word), stopping at the
  // first argument that is not a flag or after a lone "--". May be called
  // again with the rest.
  Result<void> Parse(const std::vector<std::string>& args);
  // Flags and other arguments in any order: Args() then holds the others.
  // After a lone "--" the next argument is taken as it stands and the flags
  // resume after it.
  Result<void> ParseInterspersed(const std::vector<std::string>& args);
  // The arguments left after the last Parse stopped.
  const std::vector<std::string>& Args() const { return rest_; }

  // Reports a misuse found after parsing, such as an argument the command
  // does not take: `message` and the flag list on the error stream, or the
  // SeeAlso line instead of the list when there is one.
  Result<void> Misuse(std::string message);
  // A line that points to the help, printed after a misuse in place of the
  // whole flag list.
  void SeeAlso(std::string line) { seeAlso_ = std::move(line); }

  // "Usage of <name>:" and one block per flag, in the order they were
  // declared, on the error stream.
  void PrintUsage() const;
  // The description and the flag list on the help stream.
  void PrintHelp() const;

 private:
  struct Flag;
  Result<bool> ParseOne();
  void PrintFlags(std::ostream& to) const;
  Flag& Add(std::unique_ptr<Flag> flag);

  std::string name_;
  std::ostream* out_;
  std::ostream* err_;
  std::string synopsis_;
  std::string description_;
  std::string seeAlso_;
  std::map<std::string, std::unique_ptr<Flag>> flags_;
  std::vector<const Flag*> order_;
  std::vector<std::string> rest_;
};

}  // namespace skrib
