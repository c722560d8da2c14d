#include "mdconv/inline.h"

#include <gtest/gtest.h>

#include "mdconv/node_builders.h"

namespace skrib::mdconv {
namespace {

using namespace testing;

TEST(ParseInlineTest, Spans) {
  struct Case {
    std::string_view in;
    Spans want;
  } cases[] = {
      {"plain", {P("plain")}},
      {"", {P("")}},
      {"a **b** c", {P("a "), B("b"), P(" c")}},
      {"__b__", {B("b")}},
      {"_i_", {I("i")}},
      {"*i*", {I("i")}},
      // Three stars around text that neither starts nor ends with white
      // space are bold and italic; any other run of stars reads as before.
      {"***x***", {BI("x")}},
      {"a ***WARNING*** b", {P("a "), BI("WARNING"), P(" b")}},
      {"***a*b***", {BI("a*b")}},
      {"***a****", {BI("a"), P("*")}},
      {"*** x***", {B("* x"), P("*")}},
      {"***x ***", {B("*x "), P("*")}},
      {"****x****", {B(""), P("x"), B("")}},
      {"******", {B(""), P("**")}},
      {"***x", {P("***x")}},
      {"___x___", {B("_x"), P("_")}},
      // Strikethrough: "~~" to the next "~~"; one "~" is plain text.
      {"~~gone~~", {S("gone")}},
      {"a ~~b c~~ d", {P("a "), S("b c"), P(" d")}},
      {"~~a*b~~ ~c~", {S("a*b"), P(" ~c~")}},
      {"~~a~~~", {S("a"), P("~")}},
      {"~~a~~~~b~~", {S("a"), S("b")}},
      {"**a ~~ b**", {B("a ~~ b")}},
      {"**a*", {P("*"), I("a")}},
      {"`a*b`", {C("a*b")}},
      {"`a", {P("`a")}},
      {"``", {C("")}},
      {"**** x", {B(""), P(" x")}},
      {"snake_case_name", {P("snake"), I("case"), P("name")}},
      {"[site](target)", {L("site", "target")}},
      {"[**site**](target)", {L("site", "target")}},
      {"[`a`__b__](u)", {L("ab", "u")}},
      {"[x]()", {P("x")}},
      {"[](u)", {L("", "u")}},
      {"[a](b(c))", {L("a", "b(c"), P(")")}},
      {"[a] [b]", {P("[a] [b]")}},
      {"[a] and (b)", {P("[a] and (b)")}},
      {"[a](no close", {P("[a](no close")}},
      {"[a[b](u)", {L("a[b", "u")}},
      {"<mailto:team>", {L("mailto:team", "mailto:team")}},
      {"see <https://x.org/a?b=c> now", {P("see "), L("https://x.org/a?b=c", "https://x.org/a?b=c"), P(" now")}},
      {"<b>", {P("<b>")}},
      {"<>", {P("<>")}},
      {"<ftp://a b>", {P("<ftp://a b>")}},
      {"<HTTP://x>", {P("<HTTP://x>")}},
      {"<<http://x>", {P("<"), L("http://x", "http://x")}},
      {"\\*not\\*", {P("\\"), I("not\\")}},
      {"a | b", {P("a | b")}},
      {"1 < 2 > 0", {P("1 < 2 > 0")}},
      // A recognised span is taken whole, so what it holds is not refused.
      {"`~~ ![x](y) [^1]`", {C("~~ ![x](y) [^1]")}},
      {"**~~**", {B("~~")}},
      {"[~~](u)", {L("~~", "u")}},
      {"a ~ b !", {P("a ~ b !")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = parseInline(c.in, 0);
    ASSERT_TRUE(got.has_value()) << got.error().Error();
    EXPECT_EQ(c.want, *got);
  }
}

TEST(ParseInlineTest, Refusals) {
  struct Case {
    std::string_view in;
    std::string reason;
    size_t offset;
  } cases[] = {
      {"![alt](pic)", "image", 0},
      {"see ![alt]", "image", 4},
      {"[^1]", "footnote", 0},
      {"note[^1]: x", "footnote", 4},
      {"a ~~ b", "unclosed strikethrough", 2},
      {"~~a~~ ~~b", "unclosed strikethrough", 6},
      {"~~~", "run of three or more tildes", 0},
      {"~~~ code ~~~", "run of three or more tildes", 0},
      {"x ~~~~y~~~~", "run of three or more tildes", 2},
      // Its outer spaces come back outside the markers, the tilde beside one.
      {"~~ ~a~~", "ambiguous formatting", 0},
      {"x ~~a~ ~~", "ambiguous formatting", 2},
      // The first refused sequence wins.
      {"~~ ![x]", "unclosed strikethrough", 0},
      {"![x] ~~", "image", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = detail::scanInline(c.in);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(c.reason, got.error().reason);
    EXPECT_EQ(c.offset, got.error().offset);
  }
}

TEST(ParseInlineTest, RefusalNamesTheGivenLine) {
  auto got = parseInline("![x](y)", 6);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ((Unsupported{"image", "file line 7"}), got.error());
  EXPECT_EQ("Unsupported: image (file line 7)", got.error().Error());
}

TEST(StripInlineTest, Cases) {
  struct Case {
    std::string_view in, want, wantFully;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"***", "*", "*"},
      {"**a__b`c`", "abc", "abc"},
      {"a*b_c", "a*b_c", "a*b_c"},
      // One scan leaves a pair that the scan itself made; the full form does not.
      {"*__*", "**", ""},
      {"*`*", "**", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.want, stripInline(c.in));
    EXPECT_EQ(c.wantFully, detail::stripInlineFully(c.in));
  }
}

TEST(IsAutolinkTest, Cases) {
  struct Case {
    std::string_view in;
    bool want;
  } cases[] = {
      {"http://a", true},     {"https://a.b/c", true}, {"mailto:x@y", true}, {"ftp://f", true},
      {"http://a b", false},  {"http://a\tb", false},  {"Https://a", false}, {"www.a.org", false},
      {"http:/a", false},     {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.want, isAutolink(c.in));
  }
}

}  // namespace
}  // namespace skrib::mdconv
