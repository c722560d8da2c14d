#include <gtest/gtest.h>

#include "mdconv/mdconv.h"
#include "testutil/doc_builder.h"

namespace skrib::mdconv {
namespace {

namespace tu = skrib::testutil;

TEST(QuotePlaceTest, FileLinesQuoteTheirWords) {
  const std::string text = "# Plan\n\n- [ ] call\tthe   bank\n\n" + std::string(40, 'x') + "\néé" + std::string(30, 'e') +
                           "\nA\xEE\x80\x80\xC3(\n";
  struct Case {
    const char* name;
    std::string location;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"spaces and tabs read as one space", "file line 3", "file line 3 («- [ ] call the bank»)"},
      {"a long line is cut after 24 code points", "file line 5", "file line 5 («" + std::string(24, 'x') + "…»)"},
      {"code points, not bytes", "file line 6", "file line 6 («éé" + std::string(22, 'e') + "…»)"},
      {"a blank line has no words", "file line 2", "file line 2"},
      {"private use and broken UTF-8 shown as U+FFFD", "file line 7", "file line 7 («A\uFFFD\uFFFD(»)"},
      {"a line the text does not have", "file line 9", "file line 9"},
      {"a Doc place is left to the Doc", "Doc paragraph 3", "Doc paragraph 3"},
      {"not a place", "file line 3a", "file line 3a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, QuotePlace(Unsupported{"task list", c.location}, text).Location);
  }
}

// A paragraph holding a floating image: refused wherever it stands.
google::Paragraph floating(google::Paragraph p) {
  p.PositionedObjectIDs.push_back("kix.float");
  return p;
}

TEST(QuotePlaceTest, DocPlacesQuoteTheFirstParagraphOfTheirGroup) {
  struct Case {
    const char* name;
    google::Document doc;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"a paragraph, soft break as a space, cut",
       tu::DocOf({tu::El(tu::P("Intro")), tu::El(floating(tu::P("Costs (in EUR)\vof the year 2026")))}),
       "Doc paragraph 2 («Costs (in EUR) of the ye…»)"},
      {"a list by its first item",
       tu::DocOf({tu::El(tu::P("Intro")), tu::El(tu::Item("l", 0, "one")), tu::El(floating(tu::Item("l", 0, "two")))}),
       "Doc paragraph 2 («one»)"},
      {"a place without words", tu::DocOf({tu::El(floating(tu::Empty()))}), "Doc paragraph 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = ReadDoc(c.doc);
    ASSERT_FALSE(read);
    EXPECT_EQ(c.want, QuotePlace(read.error(), c.doc).Location);
  }
  // A refusal naming another place than the Doc's own stays as it was.
  const google::Document& doc = cases[0].doc;
  EXPECT_EQ("Doc paragraph 1", QuotePlace(Unsupported{"image", "Doc paragraph 1"}, doc).Location);
  EXPECT_EQ("file line 1", QuotePlace(Unsupported{"image", "file line 1"}, doc).Location);
}

}  // namespace
}  // namespace skrib::mdconv
