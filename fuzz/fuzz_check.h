// The one way a fuzz target reports a broken property: the message on
// standard error and an abort, which libFuzzer records as a crash together
// with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace skrib::fuzz {

[[noreturn]] inline void fail(std::string_view what) {
  std::fprintf(stderr, "property broken: %.*s\n", int(what.size()), what.data());
  std::abort();
}

inline void check(bool holds, std::string_view what) {
  if (!holds) fail(what);
}

// The number N of a refusal's location "<prefix>N" (a file line, a Doc
// paragraph group); fails unless the location has that form.
inline size_t locationNumber(std::string_view location, std::string_view prefix) {
  check(location.starts_with(prefix), "a refusal located in the wrong kind of place");
  std::string_view number = location.substr(prefix.size());
  check(!number.empty() && number.size() < 10 && number.find_first_not_of("0123456789") == std::string_view::npos,
        "a refusal located at something that is not a number");
  return std::stoul(std::string(number));
}

}  // namespace skrib::fuzz
