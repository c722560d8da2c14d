#include "google/lower.h"

#include <gtest/gtest.h>

#include "testutil/doc_builder.h"

namespace skrib::google {
namespace {

using namespace skrib::testutil;
using nlohmann::json;

// The worked example: a section break (0..1), "Title" in HEADING_1 (1..7),
// "Hello world" (7..19) and "Bye" (19..23).
Document workedExample() { return Doc({Heading(1, "Title"), P("Hello world"), P("Bye")}); }

StructuralElement elem(Paragraph p) { return El(std::move(p)); }

Request replace(int s, int e, std::vector<StructuralElement> elements) {
  Request r;
  r.ReplaceBlocks = ReplaceBlocksRequest{s, e, std::move(elements)};
  return r;
}
Request insert(int at, std::vector<StructuralElement> elements) {
  Request r;
  r.InsertBlocks = InsertBlocksRequest{at, std::move(elements)};
  return r;
}
Request remove(int s, int e) {
  Request r;
  r.DeleteBlocks = DeleteBlocksRequest{s, e};
  return r;
}

Paragraph listItem(std::string_view marker, int64_t nesting, std::string text) {
  return Item(std::string(marker), nesting, std::move(text));
}

// The expected requests, written compactly: ranges as [start, end].
json expand(const json& compact) {
  json out = json::array();
  for (const json& r : compact) {
    const std::string kind = r[0];
    auto range = [&](int i) { return rng(r[i][0].get<int64_t>(), r[i][1].get<int64_t>()); };
    if (kind == "delete") {
      out.push_back({{"deleteContentRange", {{"range", range(1)}}}});
    } else if (kind == "insert") {
      out.push_back({{"insertText", {{"location", {{"index", r[1]}}}, {"text", r[2]}}}});
    } else if (kind == "unbullet") {
      out.push_back({{"deleteParagraphBullets", {{"range", range(1)}}}});
    } else if (kind == "para") {
      out.push_back({{"updateParagraphStyle", {{"range", range(1)}, {"paragraphStyle", r[2]}, {"fields", r[3]}}}});
    } else if (kind == "text") {
      out.push_back({{"updateTextStyle", {{"range", range(1)}, {"textStyle", r[2]}, {"fields", r[3]}}}});
    } else if (kind == "bullets") {
      out.push_back({{"createParagraphBullets", {{"range", range(1)}, {"bulletPreset", r[2]}}}});
    }
  }
  return out;
}

const char* kReset =
    "bold,italic,underline,strikethrough,smallCaps,baselineOffset,weightedFontFamily,link,backgroundColor,"
    "foregroundColor,fontSize";
const json kNormal = {{"namedStyleType", "NORMAL_TEXT"}};
const json kMono = {{"weightedFontFamily", {{"fontFamily", "Roboto Mono"}}}};

struct Case {
  const char* name;
  Document doc;
  std::vector<Request> requests;
  json expected;  // compact form
};

void check(Case& c) {
  SCOPED_TRACE(c.name);
  auto got = lower(c.doc, c.requests, LowerOptions{.inPlace = false});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(json(*got), expand(c.expected)) << json(*got).dump(1);
}

TEST(Lower, WorkedExample) {
  Case cases[] = {
      {"replace the middle paragraph",
       workedExample(),
       {replace(1, 2, {elem(Para({R("Hi "), R("there", Bold())}))})},
       json::array({
           {"delete", {7, 19}},
           {"insert", 7, "Hi there\n"},
           {"para", {7, 16}, kNormal, "namedStyleType,indentStart"},
           {"text", {7, 16}, json::object(), kReset},
           {"text", {10, 15}, {{"bold", true}}, "bold"},
       })},
      // The body's final newline stays; it is made a plain empty paragraph,
      // whatever style it kept from the deleted text.
      {"delete the last block",
       workedExample(),
       {remove(2, 3)},
       json::array({
           {"delete", {19, 22}},
           {"para", {19, 20}, kNormal, "namedStyleType,indentStart"},
           {"text", {19, 20}, json::object(), kReset},
       })},
      // The final newline is dropped from the text: the body's own ends the
      // last item, and every range covers it.
      {"replace the last block by a nested list",
       workedExample(),
       {replace(2, 3, {elem(listItem(kBulletListMarker, 0, "a")), elem(listItem(kBulletListMarker, 1, "b"))})},
       json::array({
           {"delete", {19, 22}},
           {"insert", 19, "a\n\tb"},
           {"para", {19, 24}, kNormal, "namedStyleType,indentStart"},
           {"text", {19, 24}, json::object(), kReset},
           {"bullets", {19, 24}, "BULLET_DISC_CIRCLE_SQUARE"},
       })},
      {"requests go from the end of the body to its start",
       workedExample(),
       {replace(0, 1, {elem(Heading(2, "T"))}), remove(2, 3)},
       json::array({
           {"delete", {19, 22}},
           {"para", {19, 20}, kNormal, "namedStyleType,indentStart"},
           {"text", {19, 20}, json::object(), kReset},
           {"delete", {1, 7}},
           {"insert", 1, "T\n"},
           {"para", {1, 3}, {{"namedStyleType", "HEADING_2"}}, "namedStyleType,indentStart"},
           {"text", {1, 3}, json::object(), kReset},
       })},
      {"insert before a block keeps the final newline",
       workedExample(),
       {insert(1, {elem(P("x"))})},
       json::array({
           {"insert", 7, "x\n"},
           {"para", {7, 9}, kNormal, "namedStyleType,indentStart"},
           {"text", {7, 9}, json::object(), kReset},
       })},
      {"an empty replacement range inserts at the block's start",
       workedExample(),
       {replace(1, 1, {elem(P("x"))})},
       json::array({
           {"insert", 7, "x\n"},
           {"para", {7, 9}, kNormal, "namedStyleType,indentStart"},
           {"text", {7, 9}, json::object(), kReset},
       })},
      // A newline goes in first to end "Bye"; the newline that ended "Bye"
      // ends the new paragraph. "Bye" keeps its newline's font.
      {"insert after the last block",
       workedExample(),
       {insert(3, {elem(P("x")), elem(QuoteLine("q"))})},
       json::array({
           {"insert", 22, "\nx\nq"},
           {"text", {22, 23}, json::object(), "weightedFontFamily"},
           {"para", {23, 25}, kNormal, "namedStyleType,indentStart"},
           {"para",
            {25, 27},
            {{"namedStyleType", "NORMAL_TEXT"}, {"indentStart", {{"magnitude", 36.0}, {"unit", "PT"}}}},
            "namedStyleType,indentStart"},
           {"text", {23, 27}, json::object(), kReset},
       })},
      {"only empty ranges lower to nothing", workedExample(), {remove(1, 1), Request{}}, json::array()},
  };
  for (Case& c : cases) check(c);
}

TEST(Lower, CodeLines) {
  // Code lines are monospace newline included, so that an empty line stays
  // a code line; the runs' own font is then already set, and no range is empty.
  Paragraph empty = Para({R("", Mono())});
  Case c{"code block with an empty line",
         workedExample(),
         {replace(1, 2, {elem(Code("a")), elem(empty), elem(Code("b"))})},
         json::array({
             {"delete", {7, 19}},
             {"insert", 7, "a\n\nb\n"},
             {"para", {7, 12}, kNormal, "namedStyleType,indentStart"},
             {"text", {7, 12}, json::object(), kReset},
             {"text", {7, 12}, kMono, "weightedFontFamily"},
         })};
  check(c);

  // After a last block that is an empty code line, that line keeps its font.
  Case after{"insert after an empty code line",
             Doc({Code("a"), Code("")}),
             {insert(1, {elem(P("x"))})},
             json::array({
                 {"insert", 3, "\nx"},
                 {"text", {3, 4}, kMono, "weightedFontFamily"},
                 {"para", {4, 6}, kNormal, "namedStyleType,indentStart"},
                 {"text", {4, 6}, json::object(), kReset},
             })};
  check(after);
}

TEST(Lower, RunsAndBullets) {
  Paragraph mixed = Para({R("\U0001F600 "), R("b", Bold()), R("i", Italic()), R("c", Mono()),
                          R("l", LinkTo("https://x")), R("", LinkTo("https://empty"))});
  Case c{"styles, positions after a character above U+FFFF, bullet groups",
         workedExample(),
         {replace(1, 2,
                  {elem(mixed), elem(listItem(kOrderedListMarker, 0, "n")), elem(listItem(kBulletListMarker, 0, "u")),
                   elem(P("p")), elem(listItem(kBulletListMarker, 0, "v"))})},
         json::array({
             {"delete", {7, 19}},
             {"insert", 7, "\U0001F600 bicl\nn\nu\np\nv\n"},
             {"para", {7, 23}, kNormal, "namedStyleType,indentStart"},
             {"text", {7, 23}, json::object(), kReset},
             {"text", {10, 11}, {{"bold", true}}, "bold"},
             {"text", {11, 12}, {{"italic", true}}, "italic"},
             {"text", {12, 13}, kMono, "weightedFontFamily"},
             {"text", {13, 14}, {{"link", {{"url", "https://x"}}}}, "link"},
             {"bullets", {21, 23}, "BULLET_DISC_CIRCLE_SQUARE"},
             {"bullets", {17, 19}, "BULLET_DISC_CIRCLE_SQUARE"},
             {"bullets", {15, 17}, "NUMBERED_DECIMAL_ALPHA_ROMAN"},
         })};
  check(c);
}

// New paragraphs split from a list item come out as its items: their
// bullets are removed. Split from any other paragraph they have none, and
// the service is not asked to clear any.
TEST(Lower, ClearsBulletsOnlyWhenSplitFromAListItem) {
  // A list "a", "b" (1..5) and "c" (5..7).
  auto doc = [] { return Doc({listItem(kBulletListMarker, 0, "a"), listItem(kBulletListMarker, 0, "b"), P("c")}); };
  Case cases[] = {
      {"insert before the list",
       doc(),
       {insert(0, {elem(P("x"))})},
       json::array({
           {"insert", 1, "x\n"},
           {"unbullet", {1, 3}},
           {"para", {1, 3}, kNormal, "namedStyleType,indentStart"},
           {"text", {1, 3}, json::object(), kReset},
       })},
      {"insert before the paragraph after the list",
       doc(),
       {insert(1, {elem(P("x"))})},
       json::array({
           {"insert", 5, "x\n"},
           {"para", {5, 7}, kNormal, "namedStyleType,indentStart"},
           {"text", {5, 7}, json::object(), kReset},
       })},
      {"replace the paragraph after the list: the kept newline was its own",
       doc(),
       {replace(1, 2, {elem(P("x"))})},
       json::array({
           {"delete", {5, 6}},
           {"insert", 5, "x"},
           {"para", {5, 7}, kNormal, "namedStyleType,indentStart"},
           {"text", {5, 7}, json::object(), kReset},
       })},
      {"replace the list, which a paragraph follows",
       doc(),
       {replace(0, 1, {elem(P("x"))})},
       json::array({
           {"delete", {1, 5}},
           {"insert", 1, "x\n"},
           {"para", {1, 3}, kNormal, "namedStyleType,indentStart"},
           {"text", {1, 3}, json::object(), kReset},
       })},
      {"insert after a list that ends the Doc",
       Doc({listItem(kBulletListMarker, 0, "a")}),
       {insert(1, {elem(P("x"))})},
       json::array({
           {"insert", 2, "\nx"},
           {"text", {2, 3}, json::object(), "weightedFontFamily"},
           {"unbullet", {3, 5}},
           {"para", {3, 5}, kNormal, "namedStyleType,indentStart"},
           {"text", {3, 5}, json::object(), kReset},
       })},
  };
  for (Case& c : cases) check(c);
}

TEST(Lower, KeepsTheNewlineInFrontOfASectionBreak) {
  // The service refuses to delete the newline in front of a section break.
  Case c{"delete the paragraph before a section break",
         DocOf({El(P("a")), SectionBreakEl(), El(P("b"))}),
         {remove(0, 1)},
         json::array({
             {"delete", {1, 2}},
             {"para", {1, 2}, kNormal, "namedStyleType,indentStart"},
             {"text", {1, 2}, json::object(), kReset},
         })};
  check(c);
}

TEST(Lower, IntoADocWithoutBlocks) {
  // A new Doc's only paragraph is empty: the text fills it.
  Case fresh{"new document",
             Doc({Empty()}),
             {insert(0, {elem(P("a")), elem(P("b"))})},
             json::array({
                 {"insert", 1, "a\nb"},
                 {"para", {1, 5}, kNormal, "namedStyleType,indentStart"},
                 {"text", {1, 5}, json::object(), kReset},
             })};
  check(fresh);
  Case blank{"only a blank paragraph",
             Doc({P("  ")}),
             {insert(0, {elem(P("a"))})},
             json::array({
                 {"insert", 1, "a\n"},
                 {"para", {1, 3}, kNormal, "namedStyleType,indentStart"},
                 {"text", {1, 3}, json::object(), kReset},
             })};
  check(blank);
  // An empty item is only its newline: the Doc's empty paragraph becomes the
  // item, and the bullet, with no text inserted ahead of it, is the edit.
  Case emptyItem{"an empty list item into a new document",
                 Doc({Empty()}),
                 {insert(0, {elem(listItem(kBulletListMarker, 0, ""))})},
                 json::array({
                     {"para", {1, 2}, kNormal, "namedStyleType,indentStart"},
                     {"text", {1, 2}, json::object(), kReset},
                     {"bullets", {1, 2}, "BULLET_DISC_CIRCLE_SQUARE"},
                 })};
  check(emptyItem);
}

TEST(Lower, RefusesRangesOutOfBounds) {
  struct {
    Request request;
    const char* error;
  } cases[] = {
      {replace(3, 3, {}), "replace range [3,3) out of bounds"},
      {replace(2, 1, {}), "replace range [2,1) out of bounds"},
      {remove(2, 5), "delete range [2,5) out of bounds"},
      {remove(-1, 1), "delete range [-1,1) out of bounds"},
      {insert(-1, {}), "insert position -1 out of bounds"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.error);
    // A valid request before the bad one: nothing of the list is used.
    auto got = lower(workedExample(), {remove(0, 1), c.request});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.error);
  }
}

TEST(Lower, Helpers) {
  EXPECT_EQ(bodyEnd(workedExample()), 22);
  EXPECT_EQ(bodyEnd(Document{}), 1);
  std::vector<PosSpan> spans = {{1, 7}, {7, 19}, {19, 23}};
  EXPECT_EQ(spanOf(spans, 0, 3), (PosSpan{1, 23}));
  EXPECT_EQ(spanOf(spans, 1, 1), (PosSpan{7, 7}));
  EXPECT_EQ(spanOf(spans, 3, 3), std::nullopt);
  EXPECT_EQ(joinFields({"bold", "link"}), "bold,link");
  EXPECT_EQ(joinFields({}), "");
  TextStyle all = Bold();
  all.Italic = true;
  all.Strikethrough = true;
  all.WeightedFontFamily = WeightedFontFamily{"Roboto Mono"};
  all.Link = Link{"u"};
  all.BackgroundColor = OptionalColor{Color{}};
  StyleFields f = textStyleFields(all);
  EXPECT_EQ(f.names, (std::vector<std::string>{"bold", "italic", "strikethrough", "weightedFontFamily", "link"}));
  EXPECT_EQ(f.style, json::parse(R"({"bold": true, "italic": true, "strikethrough": true,
                                     "weightedFontFamily": {"fontFamily": "Roboto Mono"}, "link": {"url": "u"}})"));
}


void checkInPlace(Case& c) {
  SCOPED_TRACE(c.name);
  auto got = lower(c.doc, c.requests);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(json(*got), expand(c.expected)) << json(*got).dump(1);
}

// A line of code as the program writes it: monospace, newline included.
Paragraph writtenCode(std::string line) { return Para({R(std::move(line), Mono())}, "NORMAL_TEXT", Mono()); }

// Blocks replaced by blocks of their own kind are edited in place: only the
// characters that differ are deleted and inserted, styles are set only where
// the Markdown's formatting changed, and paragraphs come and go only where
// their number changed.
TEST(LowerInPlace, EditsInsideBlocks) {
  const json plainWord = json::object();
  Case cases[] = {
      {"a word changed",
       Doc({P("Hello world")}),
       {replace(0, 1, {elem(P("Hello there"))})},
       json::array({
           {"delete", {7, 12}},
           {"insert", 7, "there"},
           {"text", {7, 12}, plainWord, kReset},
       })},
      {"a word added",
       Doc({P("Hello world")}),
       {replace(0, 1, {elem(P("Hello big world"))})},
       json::array({
           {"insert", 6, " big"},
           {"text", {6, 10}, plainWord, kReset},
       })},
      {"a word made bold",
       Doc({P("Hello world")}),
       {replace(0, 1, {elem(Para({R("Hello "), R("world", Bold())}))})},
       json::array({{"text", {7, 12}, {{"bold", true}}, "bold"}})},
      {"a word struck through",
       Doc({P("Hello world")}),
       {replace(0, 1, {elem(Para({R("Hello "), R("world", [] {
                                    TextStyle s;
                                    s.Strikethrough = true;
                                    return s;
                                  }())}))})},
       json::array({{"text", {7, 12}, {{"strikethrough", true}}, "strikethrough"}})},
      {"bold taken away, italic kept",
       Doc({Para({R("Hello "), R("world", [] {
                    TextStyle s = Bold();
                    s.Italic = true;
                    return s;
                  }())})}),
       {replace(0, 1, {elem(Para({R("Hello "), R("world", Italic())}))})},
       json::array({{"text", {7, 12}, plainWord, "bold"}})},
      {"a link added",
       Doc({P("see docs here")}),
       {replace(0, 1, {elem(Para({R("see "), R("docs", LinkTo("https://x.test")), R(" here")}))})},
       json::array({{"text", {5, 9}, {{"link", {{"url", "https://x.test"}}}}, "link"}})},
      {"inserted text takes exactly its own style",
       Doc({P("Hello world")}),
       {replace(0, 1, {elem(Para({R("Hello "), R("big", Bold()), R(" world")}))})},
       json::array({
           {"insert", 6, " big"},
           {"text", {6, 7}, plainWord, kReset},
           {"text", {7, 10}, {{"bold", true}}, kReset},
       })},
      {"a sentence deleted",
       Doc({P("One. Two. Three.")}),
       {replace(0, 1, {elem(P("One. Three."))})},
       json::array({{"delete", {5, 10}}})},
      {"a paragraph split in two",
       Doc({P("One. Two.")}),
       {replace(0, 1, {elem(P("One.")), elem(P("Two."))})},
       json::array({
           {"delete", {5, 6}},
           {"insert", 5, "\n"},
           {"text", {5, 6}, plainWord, kReset},
       })},
      {"a heading's text changed",
       Doc({Heading(1, "Title")}),
       {replace(0, 1, {elem(Heading(1, "Title two"))})},
       json::array({
           {"insert", 6, " two"},
           {"text", {6, 10}, plainWord, kReset},
       })},
      {"a heading's level changed",
       Doc({Heading(1, "Title")}),
       {replace(0, 1, {elem(Heading(2, "Title"))})},
       json::array({{"para", {1, 7}, {{"namedStyleType", "HEADING_2"}}, "namedStyleType,indentStart"}})},
      // The joined paragraph keeps the style of one of the two, the service
      // does not say which: it is set.
      {"two headings joined",
       Doc({Heading(1, "A"), Heading(2, "B")}),
       {replace(0, 2, {elem(Heading(1, "A B"))})},
       json::array({
           {"delete", {2, 3}},
           {"insert", 2, " "},
           {"text", {2, 3}, plainWord, kReset},
           {"para", {1, 5}, {{"namedStyleType", "HEADING_1"}}, "namedStyleType,indentStart"},
       })},
      {"a list item added",
       Doc({Item("kix.a", 0, "a"), Item("kix.a", 0, "b")}),
       {replace(0, 1,
                {elem(listItem(kBulletListMarker, 0, "a")), elem(listItem(kBulletListMarker, 0, "b")),
                 elem(listItem(kBulletListMarker, 0, "c"))})},
       json::array({
           {"insert", 4, "\nc"},
           {"text", {4, 6}, plainWord, kReset},
       })},
      {"a paragraph deleted between two kept ones",
       Doc({QuoteLine("a"), QuoteLine("x"), QuoteLine("b")}),
       {replace(0, 1, {elem(QuoteLine("a")), elem(QuoteLine("b"))})},
       json::array({{"delete", {3, 5}}})},
      {"a line of code changed",
       Doc({writtenCode("a = 1")}),
       {replace(0, 1, {elem(Code("a = 2"))})},
       json::array({
           {"delete", {5, 6}},
           {"insert", 5, "2"},
           {"text", {5, 6}, kMono, kReset},
       })},
      {"an empty line of code added",
       Doc({writtenCode("a"), writtenCode("b")}),
       {replace(0, 1, {elem(Code("a")), elem(Code("")), elem(Code("b"))})},
       json::array({
           {"insert", 2, "\n"},
           {"text", {2, 3}, kMono, kReset},
       })},
      // A newline left out of the monospace font makes an empty line no code.
      {"a newline of code put into the monospace font",
       Doc({Code("a"), Code("b")}),
       {replace(0, 1, {elem(Code("a")), elem(Code("c"))})},
       json::array({
           {"text", {4, 5}, kMono, "weightedFontFamily"},
           {"delete", {3, 4}},
           {"insert", 3, "c"},
           {"text", {3, 4}, kMono, kReset},
           {"text", {2, 3}, kMono, "weightedFontFamily"},
       })},
      {"positions count UTF-16",
       Doc({P("a\U0001F600b c")}),
       {replace(0, 1, {elem(P("a\U0001F600b d"))})},
       json::array({
           {"delete", {6, 7}},
           {"insert", 6, "d"},
           {"text", {6, 7}, plainWord, kReset},
       })},
      {"only what changed, in two blocks, from the end",
       Doc({P("one two"), P("three four")}),
       {replace(0, 2, {elem(P("one 2")), elem(P("three 4"))})},
       json::array({
           {"delete", {15, 19}},
           {"insert", 15, "4"},
           {"text", {15, 16}, plainWord, kReset},
           {"delete", {5, 8}},
           {"insert", 5, "2"},
           {"text", {5, 6}, plainWord, kReset},
       })},
  };
  for (Case& c : cases) checkInPlace(c);
}

Paragraph named(Paragraph p, const char* style) {
  p.ParagraphStyle->NamedStyleType = style;
  return p;
}

Paragraph withBorder(Paragraph p) {
  p.ParagraphStyle->BorderBottom = ParagraphBorder{Dimension{1, "PT"}};
  return p;
}

TextStyle highlighted() {
  TextStyle s;
  s.BackgroundColor.emplace().Color.emplace();
  return s;
}

// What the Doc shows and the Markdown cannot (a highlight, a border, a
// title, a heading style on a list item) is never part of an
// edit of other words or other paragraphs: only the edited text is sent. A
// paragraph of new words alone takes the Markdown's plain style.
TEST(LowerInPlace, KeepsStylesTheMarkdownCannotShow) {
  const json plainWord = json::object();
  Case cases[] = {
      {"another word of a highlighted paragraph",
       Doc({Para({R("Hello "), R("world", highlighted())})}),
       {replace(0, 1, {elem(P("Hi world"))})},
       json::array({
           {"delete", {2, 6}},
           {"insert", 2, "i"},
           {"text", {2, 3}, plainWord, kReset},
       })},
      {"the paragraph after a highlighted one",
       Doc({Para({R("marked", highlighted())}), P("plain")}),
       {replace(0, 2, {elem(P("marked")), elem(P("plainer"))})},
       json::array({
           {"insert", 13, "er"},
           {"text", {13, 15}, plainWord, kReset},
       })},
      {"a bordered paragraph's words", Doc({withBorder(P("one two"))}),
       {replace(0, 1, {elem(P("one six"))})},
       json::array({
           {"delete", {5, 8}},
           {"insert", 5, "six"},
           {"text", {5, 8}, plainWord, kReset},
       })},
      {"a title's words", Doc({named(P("one two"), "TITLE")}),
       {replace(0, 1, {elem(P("one six"))})},
       json::array({
           {"delete", {5, 8}},
           {"insert", 5, "six"},
           {"text", {5, 8}, plainWord, kReset},
       })},
      {"a heading styled list item's words", Doc({named(Item("kix.a", 0, "one two"), "HEADING_2")}),
       {replace(0, 1, {elem(listItem(kBulletListMarker, 0, "one six"))})},
       json::array({
           {"delete", {5, 8}},
           {"insert", 5, "six"},
           {"text", {5, 8}, plainWord, kReset},
       })},
      {"a new item after a heading styled one",
       Doc({named(Item("kix.a", 0, "a"), "HEADING_2")}),
       {replace(0, 1, {elem(listItem(kBulletListMarker, 0, "a")), elem(listItem(kBulletListMarker, 0, "new"))})},
       json::array({
           {"insert", 2, "\nnew"},
           {"text", {2, 6}, plainWord, kReset},
           {"para", {3, 7}, kNormal, "namedStyleType"},
       })},
  };
  for (Case& c : cases) checkInPlace(c);
}

// Where a block changes kind, or a list item its level, the blocks are
// replaced whole, exactly as without editing in place.
TEST(LowerInPlace, ReplacesBlocksThatChangeKind) {
  struct Whole {
    const char* name;
    Document doc;
    std::vector<Request> requests;
  } cases[] = {
      {"paragraph to quote", Doc({P("x")}), {replace(0, 1, {elem(QuoteLine("x"))})}},
      {"paragraph to list", Doc({P("x")}), {replace(0, 1, {elem(listItem(kBulletListMarker, 0, "x"))})}},
      {"heading to paragraph", Doc({Heading(1, "x")}), {replace(0, 1, {elem(P("x"))})}},
      {"bulleted to numbered",
       Doc({Item("kix.a", 0, "a")}),
       {replace(0, 1, {elem(listItem(kOrderedListMarker, 0, "a"))})}},
      {"list item nested",
       Doc({Item("kix.a", 0, "a"), Item("kix.a", 0, "b")}),
       {replace(0, 1, {elem(listItem(kBulletListMarker, 0, "a")), elem(listItem(kBulletListMarker, 1, "b"))})}},
      {"paragraph and heading to two paragraphs",
       Doc({P("a"), Heading(1, "b")}),
       {replace(0, 2, {elem(P("a")), elem(P("b"))})}},
  };
  for (Whole& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = lower(c.doc, c.requests);
    auto whole = lower(c.doc, c.requests, LowerOptions{.inPlace = false});
    ASSERT_TRUE(got && whole);
    EXPECT_EQ(json(*whole), json(*got));
  }
}

}  // namespace
}  // namespace skrib::google
