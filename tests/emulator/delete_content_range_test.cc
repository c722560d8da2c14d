#include "doc_fixture.h"

namespace skrib::emulator::testing {
namespace {

// A heading "Ab" (1-4), a list item "Cd" (4-7), a plain "Ef" (7-10).
Document ThreeParagraphs() {
  return FromJson(R"({
    "lists":{"kix.l":{"listProperties":{"nestingLevels":[{"glyphSymbol":"●"}]}}},
    "body":{"content":[
      {"paragraph":{"paragraphStyle":{"namedStyleType":"HEADING_1"},"elements":[{"textRun":{"content":"Ab\n"}}]}},
      {"paragraph":{"bullet":{"listId":"kix.l"},"elements":[{"textRun":{"content":"Cd\n"}}]}},
      {"paragraph":{"elements":[{"textRun":{"content":"Ef\n"}}]}}]}})");
}

constexpr const char* kHeading =
    R"({"namedStyleType":"HEADING_1","direction":"LEFT_TO_RIGHT","headingId":"h.heading1"})";

std::string Para(int start, const char* text, const char* style, bool bullet) {
  std::string t = text;
  int end = start + static_cast<int>(Utf16Length(t)) + 1;
  std::string out = R"({"startIndex":)" + std::to_string(start) + R"(,"endIndex":)" + std::to_string(end) +
                    R"(,"paragraph":{"elements":[{"startIndex":)" + std::to_string(start) + R"(,"endIndex":)" +
                    std::to_string(end) + R"(,"textRun":{"content":")" + t + R"(\n","textStyle":{}}}],"paragraphStyle":)" +
                    style;
  if (bullet) out += R"(,"bullet":{"listId":"kix.l"})";
  return out + "}}";
}

TEST(DeleteContentRangeTest, WholeParagraphsGoWithoutMerging) {
  for (MergeStyleMode mode : {MergeStyleMode::kFirst, MergeStyleMode::kSecond}) {
    SCOPED_TRACE(ModeName(mode));
    Document doc = ThreeParagraphs();
    MustApply(doc, R"([{"deleteContentRange":{"range":{"startIndex":1,"endIndex":4,"segmentId":""}}}])",
              Modes{InsertStyleMode::kBefore, mode});
    EXPECT_EQ(Body(R"({"startIndex":1,"endIndex":4,"paragraph":{"elements":[
        {"startIndex":1,"endIndex":4,"textRun":{"content":"Cd\n","textStyle":{}}}],
        "paragraphStyle":$N,"bullet":{"listId":"kix.l"}}},
      {"startIndex":4,"endIndex":7,"paragraph":{"elements":[
        {"startIndex":4,"endIndex":7,"textRun":{"content":"Ef\n","textStyle":{}}}],"paragraphStyle":$N}})"),
              Content(doc));
  }
}

// Any other range across a newline merges the two paragraphs; the mode says
// whose style and bullet survive.
TEST(DeleteContentRangeTest, MergedParagraphTakesStyleByMode) {
  std::string normal(kNormal);
  struct Case {
    const char* name;
    int start, end;
    MergeStyleMode mode;
    std::string want;
  } cases[] = {
      {"mid to mid, first", 2, 5, MergeStyleMode::kFirst,
       Para(1, "Ad", kHeading, false) + "," + Para(4, "Ef", kNormal.data(), false)},
      {"mid to mid, second", 2, 5, MergeStyleMode::kSecond,
       Para(1, "Ad", kNormal.data(), true) + "," + Para(4, "Ef", kNormal.data(), false)},
      {"paragraph start to mid, first", 1, 5, MergeStyleMode::kFirst,
       Para(1, "d", kHeading, false) + "," + Para(3, "Ef", kNormal.data(), false)},
      {"paragraph start to mid, second", 1, 5, MergeStyleMode::kSecond,
       Para(1, "d", kNormal.data(), true) + "," + Para(3, "Ef", kNormal.data(), false)},
      {"up to the final newline, first", 5, 9, MergeStyleMode::kFirst,
       Para(1, "Ab", kHeading, false) + "," + Para(4, "C", kNormal.data(), true)},
      {"up to the final newline, second", 5, 9, MergeStyleMode::kSecond,
       Para(1, "Ab", kHeading, false) + "," + Para(4, "C", kNormal.data(), false)},
      {"from a paragraph start up to the final newline, first", 4, 9, MergeStyleMode::kFirst,
       Para(1, "Ab", kHeading, false) + "," + Para(4, "", kNormal.data(), true)},
      {"within one paragraph", 8, 9, MergeStyleMode::kFirst,
       Para(1, "Ab", kHeading, false) + "," + Para(4, "Cd", kNormal.data(), true) + "," +
           Para(7, "E", kNormal.data(), false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = ThreeParagraphs();
    MustApply(doc,
              R"([{"deleteContentRange":{"range":{"startIndex":)" + std::to_string(c.start) + R"(,"endIndex":)" +
                  std::to_string(c.end) + "}}}]",
              Modes{InsertStyleMode::kBefore, c.mode});
    EXPECT_EQ(Body(c.want), Content(doc));
  }
}

TEST(DeleteContentRangeTest, TablesGoWholeOrNotAtAll) {
  // "a\n" 1-3, table 3-8 (row 4, cell 5, "\n" 6, end 7), "b\n" 8-10.
  auto make = [] {
    return FromJson(R"({"body":{"content":[{"paragraph":{"elements":[{"textRun":{"content":"a\n"}}]}},
      {"table":{"tableRows":[{"tableCells":[{}]}]}},
      {"paragraph":{"elements":[{"textRun":{"content":"b\n"}}]}}]}})");
  };
  {
    Document doc = make();
    MustApply(doc, R"([{"deleteContentRange":{"range":{"startIndex":3,"endIndex":8}}}])");
    EXPECT_EQ(Body(Para(1, "a", kNormal.data(), false) + "," + Para(3, "b", kNormal.data(), false)), Content(doc));
  }
  {
    Document doc = make();
    MustApply(doc, R"([{"deleteContentRange":{"range":{"startIndex":2,"endIndex":9}}}])");
    EXPECT_EQ(Body(Para(1, "a", kNormal.data(), false)), Content(doc));
  }
}

TEST(DeleteContentRangeTest, InvalidRangesAreRefused) {
  const std::string prefix = "Invalid requests[0].deleteContentRange: ";
  const std::string partial = "Invalid deletion range. Cannot delete a part of a table or a table of contents.";
  struct Case {
    const char* name;
    int start, end;
    std::string error;
  } cases[] = {
      {"empty", 2, 2, "The range should not be empty."},
      {"reversed", 3, 2, "The start index of the range (3) must be less than its end index (2)."},
      {"the section break", 0, 1, "The start index of the range must be at least 1."},
      {"past the body", 1, 14, "Index 13 must be less than the end index of the referenced segment, 13."},
      {"the final newline", 10, 13, "The range cannot include the newline character at the end of the segment."},
      {"cutting a surrogate pair", 11, 12, "The index 11 is inside a surrogate pair."},
      {"part of a table", 3, 5, partial},
      {"into a table", 2, 4, partial},
      {"the newline before a table alone", 2, 3,
       "Invalid deletion range. Cannot delete the newline before a table, a table of contents or a section break "
       "without deleting the element."},
      {"a cell's last newline", 6, 7, "The range cannot include the newline character at the end of the segment."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "a\n" 1-3, table 3-8, "b\n" 8-10, "😀\n" 10-13 (the newline at 12).
    Document doc = FromJson(R"({"body":{"content":[{"paragraph":{"elements":[{"textRun":{"content":"a\n"}}]}},
      {"table":{"tableRows":[{"tableCells":[{}]}]}},
      {"paragraph":{"elements":[{"textRun":{"content":"b\n"}}]}},
      {"paragraph":{"elements":[{"textRun":{"content":"😀\n"}}]}}]}})");
    Json before = Content(doc);
    auto err = Apply(doc, R"([{"deleteContentRange":{"range":{"startIndex":)" + std::to_string(c.start) +
                              R"(,"endIndex":)" + std::to_string(c.end) + "}}}]");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(prefix + c.error, err->message);
    EXPECT_EQ(before, Content(doc));
  }
}

}  // namespace
}  // namespace skrib::emulator::testing
