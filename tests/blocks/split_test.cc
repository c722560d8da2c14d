#include <gtest/gtest.h>

#include "blocks/blocks.h"

namespace skrib::blocks {
namespace {

std::vector<std::string> Texts(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(b.Text);
  return out;
}

TEST(SplitTest, Cases) {
  struct Case {
    const char* name;
    std::string_view in;
    std::vector<std::string> want;
  } cases[] = {
      {"empty", "", {}},
      {"blank lines only", "\n \n\t\n", {}},
      {"two blank lines separate once", "a\nb\n\n\nc\n", {"a\nb", "c"}},
      {"opening fence joins the text above; closing fence ends the block",
       "text\n```\ncode\n\nmore\n```\nafter\n",
       {"text\n```\ncode\n\nmore\n```", "after"}},
      {"unclosed fence runs to the end, without the blank lines after it", "```sh\nx\n\ny\n\n \n",
       {"```sh\nx\n\ny"}},
      {"indentation kept", "  - a\n    - b\n", {"  - a\n    - b"}},
      {"line of spaces separates outside a fence", "a\n   \nb", {"a", "b"}},
      {"line of spaces kept inside a fence", "```\na\n   \nb\n```", {"```\na\n   \nb\n```"}},
      {"tilde fence does not count", "~~~\na\n\nb\n~~~", {"~~~\na", "b\n~~~"}},
      {"carriage return stays in its line", "a\r\nb\r\n\r\nc", {"a\r\nb\r", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Block> split = Split(c.in);
    EXPECT_EQ(c.want, Texts(split));
    // Named only, the same blocks stand where the places say.
    std::vector<Place> places{{1, 1}};
    const std::vector<Block> named = SplitNames(c.in, places);
    ASSERT_EQ(split.size(), named.size());
    ASSERT_EQ(split.size(), places.size());
    for (size_t k = 0; k < split.size(); ++k) {
      EXPECT_EQ(split[k].ID, named[k].ID);
      EXPECT_EQ("", named[k].Text);
      EXPECT_EQ(split[k].Text, c.in.substr(places[k].Offset, places[k].Size));
    }
  }
}

TEST(SplitTest, IdentifiersAreTheDigestPrefix) {
  auto blocks = Split("# Title\n\npara\n");
  ASSERT_EQ(2u, blocks.size());
  // SHA-256 of the four bytes "para" begins a1453f380fa9.
  EXPECT_EQ("a1453f380fa9", blocks[1].ID);
  EXPECT_EQ("e3b0c44298fc", hashID(""));
}

TEST(SplitTest, EqualParagraphsShareAnIdentifier) {
  auto blocks = Split("same\n\nsame\n");
  ASSERT_EQ(2u, blocks.size());
  EXPECT_EQ(blocks[0].ID, blocks[1].ID);
}

}  // namespace
}  // namespace skrib::blocks
