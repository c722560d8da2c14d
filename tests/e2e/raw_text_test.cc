// Blocks a Doc has no form for, through the daemon and the emulator: a task
// list and a nested quote reach the Doc as their own Markdown text and read
// back exactly, under every way the service lets inserted text inherit
// styles; a colleague's edit of that text in the Doc comes back into the
// file as Markdown source.
#include <gtest/gtest.h>

#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

const std::string kText =
    "# Retro\n\n"
    "Action items:\n\n"
    "- [ ] book the room\n"
    "- [x] send the minutes\n\n"
    "> Ana wrote:\n"
    ">> can we ship on Friday?\n\n"
    "After.\n";

// The Doc index where `needle` starts in the text of a paragraph of `doc`.
int64_t IndexOf(const json& doc, const std::string& needle) {
  for (const json& e : doc["body"]["content"]) {
    if (!e.contains("paragraph")) continue;
    for (const json& run : e["paragraph"]["elements"]) {
      if (!run.contains("textRun")) continue;
      const std::string content = run["textRun"]["content"];
      if (size_t at = content.find(needle); at != std::string::npos) return run["startIndex"].get<int64_t>() + int64_t(at);
    }
  }
  ADD_FAILURE() << needle << " not in the Doc";
  return 1;
}

// The paragraphs' texts, each marked "M:" when all its text is monospace.
std::vector<std::string> Lines(const json& doc) {
  std::vector<std::string> out;
  for (const json& e : doc["body"]["content"]) {
    if (!e.contains("paragraph")) continue;
    std::string text;
    bool mono = true;
    for (const json& run : e["paragraph"]["elements"]) {
      const std::string content = run["textRun"]["content"];
      text += content;
      if (content == "\n") continue;
      const json& style = run["textRun"]["textStyle"];
      mono = mono && style.contains("weightedFontFamily") &&
             style["weightedFontFamily"].value("fontFamily", "") == "Roboto Mono";
    }
    if (text == "\n") continue;
    text.pop_back();
    out.push_back((mono ? "M:" : "") + text);
  }
  return out;
}

TEST(RawTextE2ETest, TaskListAndNestedQuoteTravelAsTheirOwnText) {
  Emulator emu{{"--write-quota", "0", "--read-quota", "0"}};
  Device dev{emu, "laptop"};
  const auto pairs = LinkInEveryMode(emu, dev, "retro", kText);  // file, Doc
  dev.RunOnce();

  const std::string marker = "\u200b\u200bmarkdown:";
  const std::vector<std::string> want{
      "Retro", "Action items:", "M:" + marker, "M:- [ ] book the room", "M:- [x] send the minutes",
      "M:" + marker, "M:> Ana wrote:", "M:>> can we ship on Friday?", "After."};
  for (const auto& [name, docID] : pairs) {
    SCOPED_TRACE(name);
    EXPECT_EQ(want, Lines(emu.Call("GET", "/emulator/documents/" + docID)));
    EXPECT_EQ(kText, emu.Markdown(docID));
    EXPECT_EQ(kText, ReadAll(dev.path(name)));
  }
  // Nothing left to write: a second pass sends no edit.
  std::vector<std::string> revisions;
  for (const auto& pair : pairs) revisions.push_back(emu.Revision(pair.second));
  dev.RunOnce();
  for (size_t k = 0; k < pairs.size(); ++k) EXPECT_EQ(revisions[k], emu.Revision(pairs[k].second)) << pairs[k].first;

  // A colleague ticks the first task and answers in the quote, in the Doc.
  for (const auto& [name, docID] : pairs) {
    json doc = emu.Call("GET", "/emulator/documents/" + docID);
    const int64_t box = IndexOf(doc, "[ ] book") + 1;
    emu.Edit(docID, json{{"action", "deleteText"}, {"startIndex", box}, {"endIndex", box + 1}});
    emu.Edit(docID, json{{"action", "insertText"}, {"index", box}, {"text", "x"}});
    doc = emu.Call("GET", "/emulator/documents/" + docID);
    emu.Edit(docID, json{{"action", "insertText"}, {"index", IndexOf(doc, "on Friday")}, {"text", "already "}});
  }
  dev.RunOnce();
  std::string edited = kText;
  edited.replace(edited.find("[ ] book"), 3, "[x]");
  edited.insert(edited.find("on Friday"), "already ");
  for (const auto& [name, docID] : pairs) {
    SCOPED_TRACE(name);
    EXPECT_EQ(edited, ReadAll(dev.path(name)));
    EXPECT_EQ(edited, emu.Markdown(docID));
  }
}

}  // namespace
}  // namespace skrib::e2e
