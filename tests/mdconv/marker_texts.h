// Random short texts dense in the dialect's markers, for tests that compare
// two ways of reading or writing the same text.
#pragma once

#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace skrib::mdconv::testing {

inline constexpr std::string_view kMarkerTokens[] = {
    "a",   "b c", " ",   "\n",  "\n\n", "*",  "**", "_",    "__",   "`",    "```", "[",    "]",     "(",
    ")",   "<",   ">",   "|",   "- ",   "-",  "1. ", "#",   "# ",   "> ",   "!",   "~",    "^",     "\t",
    "é",   "[x]", "x*",  "*x",  "  - ", "]: ", "\u00a0", "[t](u)", "<http://x>", "<http://a)b>", "<mailto:a`b>",
    "<https://a*b_c>", "[`x`](", "[ ", "]()", "~~", "***", "|:-", "-:|",
};

// `tokens` tokens drawn from kMarkerTokens.
inline std::string RandomMarkerText(std::mt19937& rng, int tokens) {
  std::uniform_int_distribution<size_t> pick(0, std::size(kMarkerTokens) - 1);
  std::string text;
  for (int k = 0; k < tokens; ++k) text += kMarkerTokens[pick(rng)];
  return text;
}

}  // namespace skrib::mdconv::testing
