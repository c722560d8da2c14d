#include <gtest/gtest.h>

#include "mdconv/mdconv.h"

namespace skrib::mdconv {
namespace {

struct Want {
  std::string canonical;
  std::string source;
};

TEST(CanonicalBlocksTest, EachBlockNamesItsSourceBytes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"wrapped paragraph, bullets and trailing spaces",
       "\n\nOne\n  two  \n\n* a\n+ b\n\n\n__x__   \n",
       {{"One two", "One\n  two  "}, {"- a\n- b", "* a\n+ b"}, {"**x**", "__x__   "}}},
      {"CR LF line ends stay out of the block", "# T\r\n1) a\r\n\r\n```\r\nc\r\n```\r\n",
       {{"# T", "# T"}, {"1. a", "1) a"}, {"```\nc\n```", "```\r\nc\r\n```"}}},
      {"a last line without a line feed", "a\n\nb", {{"a", "a"}, {"b", "b"}}},
      {"an underlined heading takes its underline", "Title\n===  \n<!-- c -->\nText\n-----\n",
       {{"# Title", "Title\n===  "}, {"## Text", "Text\n-----"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto blocks = CanonicalBlocks(c.text);
    ASSERT_TRUE(blocks.has_value());
    std::vector<Want> got;
    std::string joined;
    for (const auto& b : *blocks) {
      got.push_back({b.canonical, c.text.substr(b.begin, b.end - b.begin)});
      joined += (joined.empty() ? "" : "\n\n") + b.canonical;
    }
    EXPECT_EQ(c.want.size(), got.size());
    for (size_t k = 0; k < std::min(got.size(), c.want.size()); ++k) {
      EXPECT_EQ(c.want[k].canonical, got[k].canonical) << k;
      EXPECT_EQ(c.want[k].source, got[k].source) << k;
    }
    EXPECT_EQ(Canonicalize(c.text).value(), joined.empty() ? "" : joined + "\n");
  }
}

TEST(CanonicalBlocksTest, RefusesWhatCanonicalizeRefuses) {
  for (const char* text : {"a\n\nb \xff\n", "Title\n---\n- [ ] task \xc3\n", "# a\n\n\t-   a \xe2\x82\n"}) {
    SCOPED_TRACE(text);
    auto blocks = CanonicalBlocks(text);
    ASSERT_FALSE(blocks.has_value());
    EXPECT_EQ(Canonicalize(text).error().Error(), blocks.error().Error());
  }
}

}  // namespace
}  // namespace skrib::mdconv
