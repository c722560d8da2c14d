#include "syncengine/preserve_form.h"

#include <gtest/gtest.h>

#include "mdconv/mdconv.h"
#include "syncengine/engine_fixture.h"

namespace skrib::syncengine {
namespace {

struct FormCase {
  const char* name;
  std::string original;  // the file as the user wrote it
  std::string want;      // the file after the Doc's change: the original outside the changed blocks
};

// The Doc's side of each case is the canonical form of `want`: the written
// file must read as exactly that and be byte for byte `want`.
void ExpectKeepsForm(const FormCase& c) {
  SCOPED_TRACE(c.name);
  auto canonical = mdconv::Canonicalize(c.want);
  ASSERT_TRUE(canonical.has_value()) << canonical.error().Error();
  auto written = keepForm(c.original, *canonical);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(c.want, *written);
  EXPECT_EQ(*canonical, mdconv::Canonicalize(*written).value_or("<refused>"));
}

TEST(KeepFormTest, OnlyTheBlocksTheDocChangedAreRewritten) {
  const FormCase cases[] = {
      {"wrapped paragraphs, a paragraph added at the start",
       "A paragraph that the user\nwrapped by hand.\n\nAnother one, also\nwrapped.\n",
       "New first paragraph.\n\nA paragraph that the user\nwrapped by hand.\n\nAnother one, also\nwrapped.\n"},
      {"star and plus bullets around a changed middle", "* one\n* two\n\nThe middle\nparagraph.\n\n+ three\n+ four\n",
       "* one\n* two\n\nThe middle paragraph, edited.\n\n+ three\n+ four\n"},
      {"underscore emphasis, a block appended", "Some __bold__ and _italic_\ntext.\n\n## Heading\n",
       "Some __bold__ and _italic_\ntext.\n\n## Heading\n\nAdded at the end.\n"},
      {"parenthesis markers, a block deleted", "1) first\n2) second\n\nGoes away.\n\nStays, *wrapped*\nhere.\n",
       "1) first\n2) second\n\nStays, *wrapped*\nhere.\n"},
      {"the last block deleted", "Stays\nwrapped.\n\n  Goes\n", "Stays\nwrapped.\n"},
      {"CR LF everywhere, new blocks too",
       "Top line\r\nwrapped.\r\n\r\n* old item\r\n\r\nBottom\r\nwrapped.\r\n",
       "Top line\r\nwrapped.\r\n\r\n- new item\r\n- another\r\n\r\nBottom\r\nwrapped.\r\n"},
      {"trailing spaces and extra blank lines", "First  \nline   \n\n\n\nSecond\n\n\nThird   \n",
       "First  \nline   \n\n\n\nSecond changed\n\n\nThird   \n"},
      {"a block put between two that had no blank line", "# Title\nBody text\nwrapped.\n",
       "# Title\n\nInserted.\n\nBody text\nwrapped.\n"},
      {"new blocks take the file's own separator", "A\n\n\nB\n\n\n> quoted\n> lines\n",
       "A\n\n\nB\n\n\n> quoted\n> lines\n\n\nC\n"},
      {"no line feed at the end stays so", "A\n\nB", "A\n\nB2"},
      {"indented lines, angle links and code kept", "  Indented <https://x.example>\n\n```sh\nls  \n```\n\nOld\n",
       "  Indented <https://x.example>\n\n```sh\nls  \n```\n\nNew\n"},
      {"two equal blocks, the second one changed", "Same\ntext\n\nSame\ntext\n", "Same\ntext\n\nOther\n"},
      {"everything deleted", "A\nwrapped\n\n* b\n", ""},
      {"a blank file takes the text as it is", "\n  \n", "Text\n"},
  };
  for (const auto& c : cases) ExpectKeepsForm(c);
}

// Front matter, reference definitions and lines of images belong to no block and never reach
// the Doc; a pull must leave them where they stood.
TEST(KeepFormTest, LinesOutsideEveryBlockStayInPlace) {
  ASSERT_TRUE(mdconv::Canonicalize("---\ntitle: x\n---\n\nText\n").has_value());
  const FormCase cases[] = {
      {"front matter stays on top when a paragraph is added at the start",
       "---\ntitle: Notes\n---\n\nFirst\nwrapped.\n", "---\ntitle: Notes\n---\n\nNew\n\nFirst\nwrapped.\n"},
      {"front matter with its only block changed", "---\ntitle: Notes\n---\n\nOld\n",
       "---\ntitle: Notes\n---\n\nNew\n"},
      {"a definition stays between its blocks when the one after changes",
       "See [the site][s]\nfor more.\n\n[s]: https://x.example\n\nOld\n",
       "See [the site][s]\nfor more.\n\n[s]: https://x.example\n\nNew\n"},
      {"a definition stays where its neighbour was deleted",
       "See [the site][s].\n\nGoes away.\n\n[s]: https://x.example\n\nEnd\n",
       "See [the site][s].\n\n[s]: https://x.example\n\nEnd\n"},
      {"a definition at the end stays in place when a block is appended", "Text [a][a].\n\n[a]: https://a.example\n",
       "Text [a][a].\n\n[a]: https://a.example\n\nAdded.\n"},
      {"badges stay above the title when the text under it changes",
       "[![ci](https://i/c.svg)](https://c/x) [![npm][v]][n]\n\n# x\n\nOld\n\n[v]: https://i/v.svg\n[n]: https://n/x\n",
       "[![ci](https://i/c.svg)](https://c/x) [![npm][v]][n]\n\n# x\n\nNew\n\n[v]: https://i/v.svg\n[n]: https://n/x\n"},
      {"CR LF front matter and definitions", "---\r\ntitle: T\r\n---\r\n\r\nA [x][x]\r\n\r\n[x]: https://x.example\r\n",
       "---\r\ntitle: T\r\n---\r\n\r\nNew\r\n\r\nA [x][x]\r\n\r\n[x]: https://x.example\r\n"},
  };
  for (const auto& c : cases) ExpectKeepsForm(c);

  // Images ending a heading stay in the file whatever the Doc does with the
  // heading: kept with it, carried to the heading that replaced it, or left
  // on a line of their own where a deleted heading stood.
  const FormCase headings[] = {
      {"the heading kept, the text under it changed", "# name [![ci](https://i/c)](https://c)\n\nOld\n",
       "# name [![ci](https://i/c)](https://c)\n\nNew\n"},
      {"the heading renamed in the Doc", "Intro\n\n# name [![ci](https://i/c)](https://c) ![v][v]\n\nText\n\n[v]: /v\n",
       "Intro\n\n## new name [![ci](https://i/c)](https://c) ![v][v]\n\nText\n\n[v]: /v\n"},
      {"two headings renamed, each keeps its own", "# a ![x](/x)\n\n# b ![y](/y)\n\nEnd\n",
       "# A ![x](/x)\n\n# B ![y](/y)\n\nEnd\n"},
  };
  for (const auto& c : headings) ExpectKeepsForm(c);
  auto alone = keepForm("Intro\n\n# name ![ci](https://i/c)\n\nText\n", "Intro\n\nText\n");
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ("Intro\n\n![ci](https://i/c)\n\nText\n", *alone);

  // Every block gone: the lines of the file's own stay.
  auto written = keepForm("---\ntitle: T\n---\n\nA\n\n[x]: https://x.example\n", "");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ("---\ntitle: T\n---\n\n[x]: https://x.example\n", *written);
}

// HTML comments belong to no block: a Doc edit next to them, or of every
// block around them, leaves them where they stood.
TEST(KeepFormTest, CommentsStayWhereTheyStood) {
  const FormCase cases[] = {
      {"the paragraph under a comment changed", "<!-- ask Dana -->\n\nOld\n", "<!-- ask Dana -->\n\nNew\n"},
      {"the block before a comment deleted", "A\n\n<!--\n  draft\n-->\n\nB\n", "<!--\n  draft\n-->\n\nB\n"},
      {"a block added after a trailing comment", "A\n\n<!-- end -->\n", "A\n\n<!-- end -->\n\nAdded.\n"},
  };
  for (const auto& c : cases) ExpectKeepsForm(c);
  auto written = keepForm("A\n\n<!-- x -->\n\nB\n", "");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ("<!-- x -->\n", *written);
}

// An unchanged heading keeps its underline; a changed one is written as
// the dialect writes headings.
TEST(KeepFormTest, UnderlinedHeadings) {
  const FormCase cases[] = {
      {"the text under the heading changed", "Title\n=====\n\nOld\n", "Title\n=====\n\nNew\n"},
      {"the heading itself changed", "Title\n-----\nText\n", "## New title\n\nText\n"},
  };
  for (const auto& c : cases) ExpectKeepsForm(c);
}

// A title stays in the file: in an unchanged block as written, and in a
// block the Doc changed for each link that kept its text and address. A
// link the Doc changed has no title.
TEST(KeepFormTest, LinkTitlesStayWhileTheirLinkStays) {
  const FormCase cases[] = {
      {"an unchanged block keeps its title", "See [a](https://a \"A\").\n\nOld\n",
       "See [a](https://a \"A\").\n\nNew\n"},
      {"a changed block keeps the title of an unchanged link",
       "See [a](https://a 'A') and [b](https://b (B)).\n", "Now see [b](https://b (B)) and [a](https://a 'A').\n"},
      {"a link with a new address loses its title", "See [a](https://a \"A\").\n", "See [a](https://new).\n"},
      {"a title is not put into code", "See [a](https://a \"A\").\n", "See `[a](https://a)`.\n"},
  };
  for (const auto& c : cases) ExpectKeepsForm(c);
}

TEST(KeepFormTest, AFileTheDialectRefusesGetsTheCanonicalText) {
  auto written = keepForm("A\n\n***\n\nB\n", "A\n\nC\n");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ("A\n\nC\n", *written);
}

// Through the engine: what a pull or a merge writes reads as the agreed
// text, so the next reconcile has nothing to push and nothing to write.
TEST_F(EngineTest, PullAndMergeKeepTheFilesOwnFormAndLeaveNothingToPush) {
  struct Case {
    const char* name;
    std::string base;
    std::string local;
    std::vector<std::string> doc;
    std::string wantLocal;
    size_t wantBatches;
  };
  const std::vector<Case> cases = {
      {"pull", "# Title\n\nFirst para wrapped.\n\nSecond para\n", "# Title\n\nFirst para\nwrapped.\n\nSecond  \npara\n",
       {"# Title", "First para wrapped.", "From the Doc", "Second para"},
       "# Title\n\nFirst para\nwrapped.\n\nFrom the Doc\n\nSecond  \npara\n", 0},
      {"merge", "A wrapped\n\nB\n\nC\n", "A\nwrapped\n\nB\n\nC edited\nlocally\n",
       {"A wrapped", "B from the Doc", "C"}, "A\nwrapped\n\nB from the Doc\n\nC edited\nlocally\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.doc);
    SaveBase(c.base);
    docs_.afterBatch = MakeDoc({"A wrapped", "B from the Doc", "C edited locally"}, "r2");
    WriteLocal(c.local);

    EXPECT_EQ(kSynced, Run());
    EXPECT_EQ(c.wantLocal, Local());
    EXPECT_EQ(c.wantBatches, docs_.batches.size());
    EXPECT_EQ(std::nullopt, Backup());

    EXPECT_EQ(kSynced, Run());
    EXPECT_EQ(c.wantLocal, Local());
    EXPECT_EQ(c.wantBatches, docs_.batches.size());
  }
}

// A title whose link the Doc changed cannot come back from the Doc: the
// file before the pull goes to the backup, and the status says so.
TEST_F(EngineTest, ATitleWhoseLinkTheDocChangedIsKeptInTheBackup) {
  const std::string original = "See [a](https://a \"A\") and [b](https://b 'B').\n";
  Document changed = MakeDoc({"x"}, "r2");
  changed.Body->Content[1].Paragraph = testutil::Para({testutil::R("See "), testutil::R("a", testutil::LinkTo("https://new")),
                                                       testutil::R(" and "), testutil::R("b", testutil::LinkTo("https://b")),
                                                       testutil::R(".")});
  Reset({"x"});
  docs_.doc = changed;
  SaveBase("See [a](https://a) and [b](https://b).\n");
  WriteLocal(original);

  const Outcome got = Run();
  EXPECT_EQ("synced", got.status);
  EXPECT_EQ("the Doc changed 1 titled link(s); the title(s) are kept in notes.md.bak", got.detail);
  EXPECT_EQ("See [a](https://new) and [b](https://b 'B').\n", Local());
  EXPECT_EQ(original, Backup());
  EXPECT_EQ(kSynced, Run());

  EXPECT_EQ(0u, droppedLinkTitles(original, original));
  EXPECT_EQ(2u, droppedLinkTitles(original, "See [a](https://a) and [b](https://b).\n"));
}

}  // namespace
}  // namespace skrib::syncengine
