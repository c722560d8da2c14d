#include "doc_fixture.h"
#include "emulator/named_ranges.h"

namespace skrib::emulator::testing {
namespace {

// The ranges of the one named range "c", as [start, end) pairs; empty when
// the document has none.
std::vector<std::pair<int64_t, int64_t>> RangesOfC(const Document& doc) {
  std::vector<std::pair<int64_t, int64_t>> out;
  Json all = RenderDocument(doc);
  if (!all.contains("namedRanges")) return out;
  for (const Json& nr : all["namedRanges"]["c"]["namedRanges"]) {
    for (const Json& r : nr["ranges"]) out.emplace_back(r.value("startIndex", 0), r["endIndex"].get<int64_t>());
  }
  return out;
}

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

// "one two three" (1..14, its newline 14), "four" (15..19, newline 19); the
// range "c" covers "three" (9..14).
Document WithRange() {
  Document doc = Plain({"one two three", "four"});
  MustApply(doc, R"([{"createNamedRange":{"name":"c","range":{"startIndex":9,"endIndex":14}}}])");
  return doc;
}

TEST(NamedRangesTest, RangesMoveWithEditsAndGoWithTheirText) {
  struct Case {
    const char* name;
    const char* requests;
    Modes modes;
    Ranges want;
  } cases[] = {
      {"nothing changed", "[]", {}, {{9, 14}}},
      {"text inserted before", R"([{"insertText":{"location":{"index":1},"text":"XY"}}])", {}, {{11, 16}}},
      {"text deleted before", R"([{"deleteContentRange":{"range":{"startIndex":1,"endIndex":5}}}])", {}, {{5, 10}}},
      {"text inserted inside joins", R"([{"insertText":{"location":{"index":11},"text":"XY"}}])", {}, {{9, 16}}},
      {"text inserted at its start stays out", R"([{"insertText":{"location":{"index":9},"text":"XY"}}])", {},
       {{11, 16}}},
      {"text inserted at its end stays out", R"([{"insertText":{"location":{"index":14},"text":"XY"}}])", {},
       {{9, 14}}},
      {"part of its text deleted", R"([{"deleteContentRange":{"range":{"startIndex":8,"endIndex":12}}}])", {},
       {{8, 10}}},
      {"all of its text deleted", R"([{"deleteContentRange":{"range":{"startIndex":9,"endIndex":14}}}])", {}, {}},
      {"joined with the next paragraph, first",
       R"([{"deleteContentRange":{"range":{"startIndex":14,"endIndex":15}}}])", {InsertStyleMode::kBefore,
       MergeStyleMode::kFirst}, {{9, 14}}},
      {"joined with the next paragraph, second",
       R"([{"deleteContentRange":{"range":{"startIndex":14,"endIndex":15}}}])", {InsertStyleMode::kAfter,
       MergeStyleMode::kSecond}, {{9, 14}}},
      {"its paragraph split before it", R"([{"insertText":{"location":{"index":5},"text":"\n"}}])", {}, {{10, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = WithRange();
    if (std::string_view(c.requests) != "[]") MustApply(doc, c.requests, c.modes);
    EXPECT_EQ(c.want, RangesOfC(doc));
  }
}

TEST(NamedRangesTest, CreateRepliesWithTheIdAndDeleteTakesItAway) {
  Document doc = Plain({"one two three"});
  CountingIds ids;
  auto reply = ApplyBatchUpdate(doc, J(R"({"requests":[
      {"createNamedRange":{"name":"c","range":{"startIndex":1,"endIndex":4}}},
      {"createNamedRange":{"name":"c","range":{"startIndex":5,"endIndex":8}}},
      {"createNamedRange":{"name":"d","range":{"startIndex":9,"endIndex":14}}}]})"),
                                Modes{}, ids);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(J(R"([{"createNamedRange":{"namedRangeId":"kix.range1"}},{"createNamedRange":{"namedRangeId":"kix.range2"}},
                  {"createNamedRange":{"namedRangeId":"kix.range3"}}])"),
            *reply);
  EXPECT_EQ(J(R"({"c":{"name":"c","namedRanges":[
                    {"namedRangeId":"kix.range1","name":"c","ranges":[{"startIndex":1,"endIndex":4}]},
                    {"namedRangeId":"kix.range2","name":"c","ranges":[{"startIndex":5,"endIndex":8}]}]},
                  "d":{"name":"d","namedRanges":[
                    {"namedRangeId":"kix.range3","name":"d","ranges":[{"startIndex":9,"endIndex":14}]}]}})"),
            RenderDocument(doc)["namedRanges"]);

  MustApply(doc, R"([{"deleteNamedRange":{"namedRangeId":"kix.range3"}}])");
  EXPECT_FALSE(RenderDocument(doc)["namedRanges"].contains("d"));
  MustApply(doc, R"([{"deleteNamedRange":{"name":"c"}}])");
  EXPECT_FALSE(RenderDocument(doc).contains("namedRanges"));
}

TEST(NamedRangesTest, BadRequestsFailTheBatch) {
  const char* cases[] = {
      R"([{"createNamedRange":{"name":"","range":{"startIndex":1,"endIndex":4}}}])",
      R"([{"createNamedRange":{"name":"c","range":{"startIndex":4,"endIndex":4}}}])",
      R"([{"createNamedRange":{"name":"c","range":{"startIndex":1,"endIndex":99}}}])",
      R"([{"deleteNamedRange":{"namedRangeId":"kix.none"}}])",
      R"([{"deleteNamedRange":{}}])",
  };
  for (const char* requests : cases) {
    SCOPED_TRACE(requests);
    Document doc = Plain({"one two three"});
    auto err = Apply(doc, requests);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(400, err->code);
  }
}

TEST(NamedRangesTest, RangesSurviveRenderingAndParsing) {
  Document doc = WithRange();
  MustApply(doc, R"([{"insertText":{"location":{"index":11},"text":"\n"}}])");
  Json rendered = RenderDocument(doc);
  auto back = ParseDocument(rendered);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(rendered["namedRanges"], RenderDocument(*back)["namedRanges"]);
  EXPECT_EQ((Ranges{{9, 15}}), RangesOfC(*back));
}

std::vector<std::string> HeadingIds(const Document& doc) {
  std::vector<std::string> out;
  for (const Json& e : Content(doc)) {
    if (e.contains("paragraph")) out.push_back(e["paragraph"]["paragraphStyle"].value("headingId", ""));
  }
  return out;
}

TEST(HeadingIdsTest, AHeadingKeepsItsIdWhileItStays) {
  Document doc = Plain({"Title", "body"});
  MustApply(doc, R"([{"updateParagraphStyle":{"range":{"startIndex":1,"endIndex":2},
      "paragraphStyle":{"namedStyleType":"HEADING_1"},"fields":"namedStyleType"}}])");
  std::vector<std::string> ids = HeadingIds(doc);
  ASSERT_EQ(2u, ids.size());
  ASSERT_FALSE(ids[0].empty());
  EXPECT_EQ("", ids[1]);
  const std::string id = ids[0];

  for (Modes modes : {Modes{InsertStyleMode::kBefore, MergeStyleMode::kFirst},
                      Modes{InsertStyleMode::kAfter, MergeStyleMode::kSecond}}) {
    Document d = doc;
    MustApply(d, R"([{"deleteContentRange":{"range":{"startIndex":1,"endIndex":3}}},
                     {"insertText":{"location":{"index":1},"text":"New t"}}])",
              modes);
    EXPECT_EQ(id, HeadingIds(d)[0]);
  }

  // Split in two: the first half keeps the ID, the second gets its own.
  Document split = doc;
  MustApply(split, R"([{"insertText":{"location":{"index":3},"text":"\n"}}])");
  ids = HeadingIds(split);
  ASSERT_EQ(3u, ids.size());
  EXPECT_EQ(id, ids[0]);
  EXPECT_FALSE(ids[1].empty());
  EXPECT_NE(id, ids[1]);

  // No longer a heading: no ID.
  Document plain = doc;
  MustApply(plain, R"([{"updateParagraphStyle":{"range":{"startIndex":1,"endIndex":2},
      "paragraphStyle":{"namedStyleType":"NORMAL_TEXT"},"fields":"namedStyleType"}}])");
  EXPECT_EQ("", HeadingIds(plain)[0]);
}

}  // namespace
}  // namespace skrib::emulator::testing
