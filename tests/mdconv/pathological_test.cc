// Inputs that make a careless Markdown parser quadratic: many openers with no
// closer, or a closer far away. Each input is large enough that quadratic
// work would run for minutes, so a regression shows as a test time-out.
#include <gtest/gtest.h>

#include <string>

#include "mdconv/mdconv.h"
#include "mdconv/parse.h"
#include "mdconv/render.h"

namespace skrib::mdconv {
namespace {

constexpr int kRepeats = 50000;

std::string repeat(std::string_view unit, int times, std::string_view separator = "") {
  std::string out;
  out.reserve((unit.size() + separator.size()) * static_cast<size_t>(times));
  for (int k = 0; k < times; ++k) {
    if (k > 0) out += separator;
    out += unit;
  }
  return out;
}

// Every input either canonicalises to a fixed point or is refused.
void expectCanonicalOrRefused(const std::string& text) {
  auto canonical = Canonicalize(text);
  if (!canonical) return;
  auto again = Canonicalize(*canonical);
  ASSERT_TRUE(again.has_value()) << again.error().Error();
  EXPECT_TRUE(*again == *canonical);
}

class PathologicalTest : public ::testing::TestWithParam<std::string_view> {};

TEST_P(PathologicalTest, OneLine) { expectCanonicalOrRefused(repeat(GetParam(), kRepeats)); }

TEST_P(PathologicalTest, ManyLines) { expectCanonicalOrRefused(repeat(GetParam(), kRepeats, "\n")); }

TEST_P(PathologicalTest, AfterText) { expectCanonicalOrRefused("x " + repeat(GetParam(), kRepeats)); }

INSTANTIATE_TEST_SUITE_P(Openers, PathologicalTest,
                         ::testing::Values("**", "[", "`", "> ", "- ", "|", "*", "_", "__", "<", "<http://",
                                           "[a](", "[a]", "*a_", "a |", "1.", "#", "```", "<!--", "[a](u \"",
                                           "[a](u (", "](", "===", "a\n==="));

TEST(PathologicalBlocksTest, LongBlocks) {
  expectCanonicalOrRefused("| a | b |\n|---|---|\n" + repeat("| 1 | 2 |", kRepeats, "\n"));
  expectCanonicalOrRefused("```\n" + repeat("code", kRepeats, "\n") + "\n```");
  expectCanonicalOrRefused(repeat("> quoted *text*", kRepeats, "\n"));
  expectCanonicalOrRefused(repeat("- item **b**", kRepeats, "\n"));
  expectCanonicalOrRefused(repeat("word _x_", kRepeats, "\n"));
  // A closer at the very end for every opener before it.
  expectCanonicalOrRefused(repeat("[", kRepeats) + "](u)");
  expectCanonicalOrRefused(repeat("<", kRepeats) + "http://x>");
  expectCanonicalOrRefused(repeat("<http://a", kRepeats, " ") + ">");
  expectCanonicalOrRefused(repeat("<!-- a", kRepeats, "\n\n") + " --> b");
  expectCanonicalOrRefused(repeat("[a](u 't", kRepeats, " ") + "')");
}

// The titles a pull gives back are found in one walk of the file.
TEST(PathologicalBlocksTest, LinkTitles) {
  for (const std::string& text : {repeat("](", kRepeats), repeat("[a](u \"", kRepeats), repeat("[a](u 't')", kRepeats)}) {
    const std::vector<LinkTitle> titles = LinkTitles(text);
    const std::string block = WithLinkTitles(repeat("[a](u)", 1000), titles);
    EXPECT_FALSE(block.empty());
  }
}

}  // namespace
}  // namespace skrib::mdconv
