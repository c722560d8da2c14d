// The flag parser on arbitrary command lines: the input is the argument
// list, arguments separated by NUL bytes (which no real argument can hold).
//
// Properties: parsing never crashes; when it succeeds, what is left is the
// tail of the arguments (parsing only ever takes from the front); parsing
// flags and arguments in any order keeps the arguments in their order; a
// value check holds for every value that was accepted; every duration that
// parses prints in a form that parses back to the same value.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/flags.h"
#include "fuzz_check.h"

using skrib::fuzz::check;

namespace {

std::vector<std::string> splitArgs(std::string_view input) {
  std::vector<std::string> args;
  if (input.empty()) return args;
  for (;;) {
    size_t nul = input.find('\0');
    args.emplace_back(input.substr(0, nul));
    if (nul == std::string_view::npos) return args;
    input.remove_prefix(nul + 1);
  }
}

// `sub` is `args` with some elements left out.
bool isSubsequence(const std::vector<std::string>& sub, const std::vector<std::string>& args) {
  size_t i = 0;
  for (const std::string& a : args) {
    if (i < sub.size() && sub[i] == a) ++i;
  }
  return i == sub.size();
}

bool isTail(const std::vector<std::string>& rest, const std::vector<std::string>& args) {
  if (rest.size() > args.size()) return false;
  return std::equal(rest.begin(), rest.end(), args.end() - std::ptrdiff_t(rest.size()));
}

void checkDurationRoundTrip(std::string_view text) {
  auto d = skrib::ParseDuration(text);
  if (!d) return;
  std::string printed = skrib::FormatDuration(*d);
  auto again = skrib::ParseDuration(printed);
  check(again.has_value(), "a printed duration does not parse");
  check(*again == *d, "a printed duration parses to another value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = splitArgs(std::string_view(reinterpret_cast<const char*>(data), size));

  // A flag set shaped like the commands' own: strings, booleans (one of
  // them one letter long) and a duration.
  std::ostringstream out;
  skrib::FlagSet set("fuzz", out, out);
  set.String("doc", "", "Google Doc ID or URL", "<docId|url>");
  set.String("title", "", "title\nover two lines");
  set.Bool("create", false, "create a new Doc");
  set.Bool("v", false, "verbose");
  skrib::Duration* interval = set.DurationFlag("interval", std::chrono::hours(1), "poll interval");
  set.Require("interval", [interval]() -> skrib::Result<void> {
    if (*interval < std::chrono::seconds(1)) return skrib::Fail("must be at least 1s");
    return skrib::Ok();
  });

  auto parsed = set.Parse(args);
  if (parsed) {
    check(isTail(set.Args(), args), "the arguments left are not a tail of the command line");
    check(*interval >= std::chrono::seconds(1), "a value its check refused was kept");
    checkDurationRoundTrip(skrib::FormatDuration(*interval));
  }
  if (set.ParseInterspersed(args)) {
    check(isSubsequence(set.Args(), args), "the arguments are not those of the command line, in order");
    check(*interval >= std::chrono::seconds(1), "a value its check refused was kept");
  }
  for (const std::string& arg : args) {
    checkDurationRoundTrip(arg);
    if (size_t eq = arg.find('='); eq != std::string::npos) checkDurationRoundTrip(std::string_view(arg).substr(eq + 1));
  }
  return 0;
}
