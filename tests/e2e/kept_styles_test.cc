// A Doc as people style it, synced with the real `skrib run` against the
// emulator: a highlighted word, a boxed paragraph, a checklist and a heading
// styled list item read as their text, and a second tab is never read nor
// written. Edits in the file beside each reach the Doc with every style
// where it was, and the status says that only the first tab syncs.
#include <gtest/gtest.h>

#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

json Run(const std::string& text, json style = json::object()) {
  return json{{"textRun", {{"content", text}, {"textStyle", std::move(style)}}}};
}

json Paragraph(std::vector<json> runs, const std::string& named = "NORMAL_TEXT") {
  return json{{"paragraph", {{"elements", std::move(runs)}, {"paragraphStyle", {{"namedStyleType", named}}}}}};
}

json Item(const std::string& list, const std::string& text, const std::string& named = "NORMAL_TEXT") {
  json p = Paragraph({Run(text + "\n")}, named);
  p["paragraph"]["bullet"] = {{"listId", list}};
  return p;
}

const json kYellow = {{"backgroundColor", {{"color", {{"rgbColor", {{"red", 1}, {"green", 1}}}}}}}};
const json kBorder = {{"color", {{"color", {{"rgbColor", {{"red", 0.2}}}}}}},
                      {"width", {{"magnitude", 2}, {"unit", "PT"}}},
                      {"padding", {{"magnitude", 4}, {"unit", "PT"}}},
                      {"dashStyle", "SOLID"}};

// Nine levels with no glyph, as the service lists a checklist; or bullets.
json Levels(bool checkboxes) {
  json levels = json::array();
  for (int n = 0; n < 9; ++n) {
    json level = {{"glyphFormat", "%" + std::to_string(n)},
                  {"startNumber", 1},
                  {"indentStart", {{"magnitude", 36 + 36 * n}, {"unit", "PT"}}},
                  {"indentFirstLine", {{"magnitude", 18 + 36 * n}, {"unit", "PT"}}}};
    if (checkboxes) {
      level["glyphType"] = "GLYPH_TYPE_UNSPECIFIED";
    } else {
      level["glyphSymbol"] = n % 3 == 0 ? "\u25cf" : n % 3 == 1 ? "\u25cb" : "\u25a0";
    }
    levels.push_back(level);
  }
  return levels;
}

json StyledDoc() {
  json boxed = Paragraph({Run("Boxed text\n")});
  for (const char* side : {"borderTop", "borderBottom", "borderLeft", "borderRight"}) {
    boxed["paragraph"]["paragraphStyle"][side] = kBorder;
  }
  json first = {
      {"body",
       {{"content",
         {Paragraph({Run("Notes\n")}, "HEADING_1"), Paragraph({Run("A "), Run("marked", kYellow), Run(" word here.\n")}),
          Item("kix.chk", "buy milk"), Item("kix.chk", "call Bob"), Paragraph({Run("Between.\n")}),
          Item("kix.bul", "Step one", "HEADING_2"), boxed, Paragraph({Run("End.\n")})}}}},
      {"lists",
       {{"kix.chk", {{"listProperties", {{"nestingLevels", Levels(true)}}}}},
        {"kix.bul", {{"listProperties", {{"nestingLevels", Levels(false)}}}}}}}};
  json second = {{"body", {{"content", {Paragraph({Run("Kept in the second tab\n")})}}}}};
  return {{"tabs",
           {{{"tabProperties", {{"tabId", "t.0"}, {"title", "Notes"}}}, {"documentTab", first}},
            {{"tabProperties", {{"tabId", "t.1"}, {"title", "Later"}, {"index", 1}}}, {"documentTab", second}}}}};
}

const std::string kPulled =
    "# Notes\n\nA marked word here.\n\n- buy milk\n- call Bob\n\nBetween.\n\n- Step one\n\nBoxed text\n\nEnd.\n";

// The first paragraph element whose text starts with `text`, and its paragraph.
std::pair<json, json> Find(const json& content, const std::string& text) {
  for (const json& e : content) {
    if (!e.contains("paragraph")) continue;
    for (const json& pe : e["paragraph"]["elements"]) {
      if (pe.contains("textRun") && pe["textRun"]["content"].get<std::string>().starts_with(text)) {
        return {e["paragraph"], pe};
      }
    }
  }
  throw std::runtime_error("not in the Doc: " + text);
}

TEST(KeptStylesE2ETest, StylesAndSecondTabStayWhileTheFirstTabSyncsBothWays) {
  Emulator emu;
  Device dev{emu, "laptop"};
  const std::string doc = emu.CreateDocJSON(StyledDoc());
  auto tabs = [&] { return emu.Call("GET", "/emulator/documents/" + doc + "?includeTabsContent=true")["tabs"]; };
  const json secondTab = tabs()[1];
  const std::string sync = dev.Link("styled.md", "", doc);
  auto details = [&] {
    std::vector<std::string> out;
    for (const json& r : emu.Reports()) {
      if (r["kind"] == "status" && r["sync_id"] == sync && r["status"] != "paused") out.push_back(r["detail"]);
    }
    return out;
  };

  // Pulled into the file, and nothing written back for it.
  dev.RunOnce();
  EXPECT_EQ(kPulled, ReadAll(dev.path("styled.md")));
  EXPECT_TRUE(emu.Calls("docs.batchUpdate").empty());
  ASSERT_FALSE(details().empty());
  for (const std::string& d : details()) EXPECT_EQ("syncing the first of 2 tabs", d);

  // An edit beside each style.
  std::string edited = kPulled;
  auto replace = [&](const std::string& from, const std::string& to) {
    edited.replace(edited.find(from), from.size(), to);
  };
  replace("word here.", "word here, edited.");
  replace("- call Bob\n", "- call Bob\n- walk the dog\n");
  replace("- Step one", "- Step one done");
  replace("Boxed text", "Boxed text grew");
  WriteInPlace(dev.path("styled.md"), edited);
  dev.RunOnce();
  EXPECT_EQ(edited, emu.Markdown(doc));

  json all = tabs();
  const json& content = all[0]["documentTab"]["body"]["content"];
  auto [marked, markedRun] = Find(content, "marked");
  EXPECT_EQ("marked", markedRun["textRun"]["content"]);
  EXPECT_EQ(kYellow["backgroundColor"], markedRun["textRun"]["textStyle"]["backgroundColor"]);
  for (const char* item : {"buy milk", "call Bob", "walk the dog"}) {
    SCOPED_TRACE(item);
    EXPECT_EQ("kix.chk", Find(content, item).first["bullet"]["listId"]);
  }
  EXPECT_EQ("HEADING_2", Find(content, "Step one done").first["paragraphStyle"]["namedStyleType"]);
  const json boxedStyle = Find(content, "Boxed text grew").first["paragraphStyle"];
  for (const char* side : {"borderTop", "borderBottom", "borderLeft", "borderRight"}) {
    SCOPED_TRACE(side);
    EXPECT_EQ(kBorder, boxedStyle[side]);
  }
  EXPECT_EQ(secondTab, all[1]);

  // A Doc edit in the first tab reaches the file; the second tab still
  // stays out of it.
  emu.Append(doc, "Typed in the Doc.");
  dev.RunOnce();
  EXPECT_EQ(edited + "\nTyped in the Doc.\n", ReadAll(dev.path("styled.md")));
  EXPECT_EQ(secondTab, tabs()[1]);
  for (const std::string& d : details()) EXPECT_EQ("syncing the first of 2 tabs", d);
}

}  // namespace
}  // namespace skrib::e2e
