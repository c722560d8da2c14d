// Generated texts built from the dialect's markers in every combination the
// generator reaches: whatever Canonicalize accepts must come out as a stable
// canonical form with one block per node.
#include <gtest/gtest.h>

#include <random>

#include "mdconv/canonical_properties.h"

namespace skrib::mdconv {
namespace {

constexpr std::string_view kTokens[] = {
    "a",    "b c",  " ",   "  ",   "\n",  "\n",   "\n\n", "*",    "**",  "_",      "__",  "`",    "```",
    "[",    "]",    "(",   ")",    "<",   ">",    "|",    "- ",   "-",   "1.",     "1. ", "#",    "# ",
    "> ",   "!",    "~",   ":",    "\t",  "é",    "\r\n", "\r",   "]: ", "+ ",     "  - ", "\u00a0", "x_y",
    "***",  "---",  "^",   "![",   "[x]", "``",   "x*",   "*x",   "* ",  "_ ",     "1) ", "######", "####### ",
    "\n|",  "|\n",  "|-|", ":-",   "\n>", "\n- ", "\n1. ", "| --- |",            "\n```\n",
    "[t](u)", "<http://x>", "<mailto:a`b>", "<http://a]b>", "<http://a)b>", "<https://a*b_c>", "<ftp://",
};

std::string generate(std::mt19937& rng, int tokens) {
  std::uniform_int_distribution<size_t> pick(0, std::size(kTokens) - 1);
  std::string out;
  for (int k = 0; k < tokens; ++k) out += kTokens[pick(rng)];
  return out;
}

TEST(CanonicalPropertyTest, GeneratedTexts) {
  std::mt19937 rng(20240611);
  int accepted = 0;
  for (int round = 0; round < 40000; ++round) {
    std::string text = generate(rng, 1 + round % 18);
    SCOPED_TRACE("input: " + Quote(text));
    if (testing::CheckCanonicalProperties(text)) ++accepted;
    if (::testing::Test::HasFailure()) return;  // the first counter-example is enough
  }
  // The generator must not drift into producing only refused texts.
  EXPECT_GT(accepted, 4000);
}

}  // namespace
}  // namespace skrib::mdconv
