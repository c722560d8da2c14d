// Local edits reach a shared Doc as edits of only what changed: a person's
// comment on words the edit leaves alone (stood in for by a named range)
// survives every kind of edit, and a heading keeps its ID while its text
// changes, whichever neighbour the service lets inserted text inherit from
// and whichever paragraph style it keeps when two paragraphs join.
#include <gtest/gtest.h>

#include "base/text.h"
#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

const std::string kBase =
    "# Title here\n\n"
    "First one here. The quick brown fox jumps over the lazy dog. Last words stay.\n\n"
    "- alpha item\n- beta item\n";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("fixture: no " + from);
  return text.replace(at, from.size(), to);
}

struct EditCase {
  const char* name;
  std::string edited;
  std::string anchor;  // words the edit does not touch, with the comment on them
};

std::vector<EditCase> Cases() {
  return {
      {"word_changed", Replace(kBase, "quick", "slow"), "lazy dog"},
      {"word_added", Replace(kBase, "brown fox", "brown red fox"), "lazy"},
      {"made_bold", Replace(kBase, "jumps", "**jumps**"), "lazy dog"},
      {"made_italic", Replace(kBase, "quick", "*quick*"), "lazy"},
      {"link_added", Replace(kBase, "fox", "[fox](https://example.com/fox)"), "Last words"},
      {"sentence_deleted", Replace(kBase, "The quick brown fox jumps over the lazy dog. ", ""), "Last words"},
      {"paragraph_split", Replace(kBase, "here. The", "here.\n\nThe"), "lazy dog"},
      {"paragraph_split_first_half", Replace(kBase, "here. The", "here.\n\nThe"), "First one"},
      {"list_item_added", Replace(kBase, "- beta item\n", "- beta item\n- gamma item\n"), "alpha"},
      {"heading_changed", Replace(kBase, "# Title here", "# Title there now"), "Title"},
  };
}

// The Doc's text at body positions [start, end).
std::string TextAt(const json& doc, int64_t start, int64_t end) {
  std::string out;
  for (const json& e : doc["body"]["content"]) {
    if (!e.contains("paragraph")) continue;
    for (const json& pe : e["paragraph"]["elements"]) {
      if (!pe.contains("textRun")) continue;
      int64_t pos = pe.value("startIndex", 0);
      std::string_view s = pe["textRun"]["content"].get_ref<const std::string&>();
      while (!s.empty()) {
        DecodedRune r = DecodeRune(s);
        if (pos >= start && pos < end) out.append(s.substr(0, r.size));
        pos += r.rune > 0xFFFF ? 2 : 1;
        s.remove_prefix(r.size);
      }
    }
  }
  return out;
}

// Where `words` first stand in the Doc's text, as body positions.
std::pair<int64_t, int64_t> Find(const json& doc, const std::string& words) {
  const int64_t end = doc["body"]["content"].back()["endIndex"];
  const std::string all = TextAt(doc, 0, end);
  size_t at = all.find(words);
  if (at == std::string::npos) throw std::runtime_error("not in the Doc: " + words);
  // The texts here are ASCII but for nothing before the words, so bytes
  // count as positions from the body's first character.
  int64_t first = doc["body"]["content"][1]["startIndex"];
  return {first + int64_t(at), first + int64_t(at + words.size())};
}

std::string HeadingId(const json& doc) {
  for (const json& e : doc["body"]["content"]) {
    if (e.contains("paragraph") && e["paragraph"]["paragraphStyle"].contains("headingId")) {
      return e["paragraph"]["paragraphStyle"]["headingId"];
    }
  }
  return "";
}

TEST(InPlaceEditsE2ETest, CommentsAndHeadingIdsSurviveLocalEdits) {
  // Forty pairs in one pass are more than a minute's quota of writes.
  Emulator emu{{"--write-quota", "0", "--read-quota", "0"}};
  Device dev{emu, "laptop"};
  struct Pair {
    std::string name, doc, edited, anchor, heading;
  };
  std::vector<Pair> pairs;
  const std::pair<const char*, const char*> modes[] = {
      {"before", "first"}, {"before", "second"}, {"after", "first"}, {"after", "second"}};
  for (auto [insert, merge] : modes) {
    for (const EditCase& c : Cases()) {
      std::string doc = emu.CreateDoc("");
      emu.Call("PUT", "/emulator/documents/" + doc + "/modes", json{{"insertStyle", insert}, {"mergeStyle", merge}});
      std::string name = std::string(c.name) + "_" + insert + "_" + merge + ".md";
      dev.Link(name, kBase, doc);
      pairs.push_back({name, doc, c.edited, c.anchor, ""});
    }
  }
  dev.RunOnce();

  for (Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    ASSERT_EQ(Canonical(kBase), emu.Markdown(p.doc));
    json doc = emu.Call("GET", "/emulator/documents/" + p.doc);
    auto [start, end] = Find(doc, p.anchor);
    emu.Edit(p.doc, json{{"action", "createNamedRange"}, {"name", "c"}, {"startIndex", start}, {"endIndex", end}});
    p.heading = HeadingId(doc);
    ASSERT_FALSE(p.heading.empty());
    WriteInPlace(dev.path(p.name), p.edited);
  }
  dev.RunOnce();

  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(Canonical(p.edited), emu.Markdown(p.doc));
    json doc = emu.Call("GET", "/emulator/documents/" + p.doc);
    ASSERT_TRUE(doc.contains("namedRanges")) << "the comment is gone";
    const json& ranges = doc["namedRanges"]["c"]["namedRanges"];
    ASSERT_EQ(1u, ranges.size());
    ASSERT_EQ(1u, ranges[0]["ranges"].size());
    const json& r = ranges[0]["ranges"][0];
    EXPECT_EQ(p.anchor, TextAt(doc, r.value("startIndex", 0), r["endIndex"]));
    EXPECT_EQ(p.heading, HeadingId(doc));
  }
}

}  // namespace
}  // namespace skrib::e2e
