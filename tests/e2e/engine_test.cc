// Reconciling pairs with the real `skrib run` against the emulator: first
// link, push, pull, merge, conflicts, refusals and failures, looked at from
// outside (the printed lines, the files, the Doc, the snapshot, the
// backend's reports).
#include <gtest/gtest.h>

#include <algorithm>

#include "blocks/blocks.h"
#include "e2e/daemon_harness.h"
#include "e2e/doc_looks.h"

namespace skrib::e2e {
namespace {

class EngineE2ETest : public ::testing::Test {
 protected:
  Emulator emu_;
  Device dev_{emu_, "laptop"};

  // The base text stored for the pair.
  std::string Base(const std::string& syncID) {
    std::string s = dev_.Snapshot(syncID);
    if (s == "<missing>") return s;
    return json::parse(s)["base_md"];
  }
  // The pair's last outcome report (the pause at shutdown left out unless
  // asked for).
  json LastReport(const std::string& syncID, bool withPause = false) {
    json last;
    for (const auto& r : emu_.Reports()) {
      if (r["kind"] != "status" || r["sync_id"] != syncID) continue;
      if (r["status"] == "paused" && !withPause) continue;
      last = r;
    }
    return last;
  }
};

TEST_F(EngineE2ETest, FirstLinkDecidesByBlankness) {
  struct Case {
    std::string name, local, doc;
    std::string wantLine, wantLocal, wantDoc;
    std::optional<std::string> wantBackup;
  };
  const std::vector<Case> cases = {
      {"push.md", "# Plan\n\nShip   it\nsoon.\n", "", Line("push.md", kPushed), "# Plan\n\nShip   it\nsoon.\n",
       "# Plan\n\nShip   it soon.\n", std::nullopt},
      {"pull.md", "", "From the Doc", Line("pull.md", kPulled), "From the Doc\n", "From the Doc\n", std::nullopt},
      {"empty.md", "\n\n", "", "", "\n\n", "", std::nullopt},
      {"same.md", "Same\n\n\n", "Same", "", "Same\n\n\n", "Same\n", std::nullopt},
      {"clash.md", "Mine\n", "Theirs",
       Line("clash.md", kPulled, "Doc won on first link; local file backed up to clash.md.bak"), "Theirs\n",
       "Theirs\n", "Mine\n"},
  };
  std::vector<std::string> ids, docs, revisions;
  for (const auto& c : cases) {
    docs.push_back(emu_.CreateDoc(c.doc));
    revisions.push_back(emu_.Revision(docs.back()));
    ids.push_back(dev_.Link(c.name, c.local, docs.back()));
  }

  auto r = dev_.RunOnce();
  EXPECT_EQ(0, r.exit_status) << r.err;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(FirstPass(r.out, c.name, c.wantLine));
    EXPECT_EQ(c.wantLocal, ReadAll(dev_.path(c.name)));
    EXPECT_EQ(c.wantDoc, emu_.Markdown(docs[i]));
    EXPECT_EQ(c.wantBackup.value_or("<missing>"), ReadAll(dev_.path(c.name) + ".bak"));
    EXPECT_EQ(c.wantDoc, Base(ids[i]));
    // Only the push writes to the Doc.
    EXPECT_EQ(c.name == "push.md", emu_.Revision(docs[i]) != revisions[i]);
    json report = LastReport(ids[i]);
    EXPECT_FALSE(report["last_synced_at"].get<std::string>().empty());
  }
}

TEST_F(EngineE2ETest, PushPullAndMergeAgainstTheBase) {
  std::string doc = emu_.CreateDoc("Alpha\nBravo\nCharlie");
  std::string id = dev_.Link("notes.md", "", doc);
  std::string path = dev_.path("notes.md");
  ASSERT_TRUE(FirstPass(dev_.RunOnce().out, "notes.md", Line("notes.md", kPulled)));
  ASSERT_EQ("Alpha\n\nBravo\n\nCharlie\n", ReadAll(path));

  // Push: only the file changed.
  WriteInPlace(path, "Alpha\n\nBravo, edited here\n\nCharlie\n");
  EXPECT_TRUE(FirstPass(dev_.RunOnce().out, "notes.md", Line("notes.md", kPushed)));
  EXPECT_EQ("Alpha\n\nBravo, edited here\n\nCharlie\n", emu_.Markdown(doc));
  EXPECT_EQ(emu_.Revision(doc), json::parse(dev_.Snapshot(id))["doc_revision_id"]);

  // Pull: only the Doc changed; the new block is added, no backup.
  emu_.Append(doc, "Delta");
  WriteInPlace(path, "Alpha\n\n\n\nBravo, edited here\n\nCharlie\n");  // layout only: no edit
  EXPECT_TRUE(FirstPass(dev_.RunOnce().out, "notes.md", Line("notes.md", kPulled)));
  EXPECT_EQ("Alpha\n\n\n\nBravo, edited here\n\nCharlie\n\nDelta\n", ReadAll(path));
  EXPECT_FALSE(Exists(path + ".bak"));

  // Merge: both changed, in different places.
  emu_.Append(doc, "Echo");
  WriteInPlace(path, "Alpha, local\n\nBravo, edited here\n\nCharlie\n\nDelta\n");
  EXPECT_TRUE(FirstPass(dev_.RunOnce().out, "notes.md", Line("notes.md", kMerged)));
  const std::string merged = "Alpha, local\n\nBravo, edited here\n\nCharlie\n\nDelta\n\nEcho\n";
  EXPECT_EQ(merged, ReadAll(path));
  EXPECT_EQ(merged, emu_.Markdown(doc));
  EXPECT_EQ(merged, Base(id));
  EXPECT_FALSE(Exists(path + ".bak"));
}

// A person's edit in the Doc reaches the file as a change of that block
// alone: the user's wrapped lines, markers and emphasis elsewhere stay, and
// the next pass finds nothing to push.
TEST_F(EngineE2ETest, ADocEditRewritesOnlyTheEditedBlock) {
  const std::string local =
      "# Notes\r\n\r\nThe first paragraph,\r\nwrapped by hand.\r\n\r\n* one\r\n* two\r\n\r\n\r\n"
      "The __second__\r\nparagraph.\r\n\r\n1) first\r\n2) _second_  \r\n";
  std::string doc = emu_.CreateDoc("");
  std::string id = dev_.Link("notes.md", local, doc);
  std::string path = dev_.path("notes.md");
  ASSERT_TRUE(FirstPass(dev_.RunOnce().out, "notes.md", Line("notes.md", kPushed)));
  ASSERT_EQ(Canonical(local), emu_.Markdown(doc));

  google::Document d = emu_.Document(doc);
  int64_t end = -1;
  for (const auto& element : d.Body->Content) {
    if (!element.Paragraph) continue;
    std::string text;
    for (const auto& e : element.Paragraph->Elements) {
      if (e.TextRun) text += e.TextRun->Content;
    }
    if (text == "The second paragraph.\n") end = element.EndIndex;
  }
  ASSERT_NE(-1, end);
  emu_.Edit(doc, json{{"action", "insertText"}, {"index", end - 1}, {"text", " Typed in the Doc."}});

  EXPECT_TRUE(FirstPass(dev_.RunOnce().out, "notes.md", Line("notes.md", kPulled)));
  EXPECT_EQ(
      "# Notes\r\n\r\nThe first paragraph,\r\nwrapped by hand.\r\n\r\n* one\r\n* two\r\n\r\n\r\n"
      "The **second** paragraph. Typed in the Doc.\r\n\r\n1) first\r\n2) _second_  \r\n",
      ReadAll(path));
  EXPECT_EQ(emu_.Markdown(doc), Base(id));

  emu_.ClearCalls();
  const std::string revision = emu_.Revision(doc);
  EXPECT_TRUE(FirstPass(dev_.RunOnce().out, "notes.md", ""));
  EXPECT_EQ(0u, emu_.Calls("docs.batchUpdate").size());
  EXPECT_EQ(revision, emu_.Revision(doc));
}

// A README's badges never reach the Doc and survive its edits: a badge
// line stays where it stood, the badges beside the title go with the title
// a person renamed in the Doc, and changing a badge writes nothing.
TEST_F(EngineE2ETest, BadgesStayInTheFileThroughDocEdits) {
  const std::string local =
      "[![ci](https://ci.example/b.svg)](https://ci.example) [![npm][v]][n]\n\n"
      "# project ![size](https://size.example/s.svg)\n\nDoes one thing.\n\n[v]: https://npm.example/v.svg\n"
      "[n]: https://npm.example/project\n";
  std::string doc = emu_.CreateDoc("");
  dev_.Link("readme.md", local, doc);
  std::string path = dev_.path("readme.md");
  ASSERT_TRUE(FirstPass(dev_.RunOnce().out, "readme.md", Line("readme.md", kPushed)));
  ASSERT_EQ("# project\n\nDoes one thing.\n", emu_.Markdown(doc));

  google::Document d = emu_.Document(doc);
  int64_t headingEnd = -1;
  for (const auto& element : d.Body->Content) {
    if (element.Paragraph && headingEnd < 0) headingEnd = element.EndIndex;
  }
  ASSERT_GT(headingEnd, 0);
  emu_.Edit(doc, json{{"action", "insertText"}, {"index", headingEnd - 1}, {"text", " two"}});
  EXPECT_TRUE(FirstPass(dev_.RunOnce().out, "readme.md", Line("readme.md", kPulled)));
  std::string want = local;
  want.replace(want.find("# project"), 9, "# project two");
  EXPECT_EQ(want, ReadAll(path));

  emu_.ClearCalls();
  want.replace(want.find("s.svg"), 5, "t.svg");
  WriteInPlace(path, want);
  EXPECT_TRUE(FirstPass(dev_.RunOnce().out, "readme.md", ""));
  EXPECT_EQ(0u, emu_.Calls("docs.batchUpdate").size());
  EXPECT_EQ(want, ReadAll(path));
}

TEST_F(EngineE2ETest, ConflictsBackUpFirstAndNameTheBackup) {
  std::string doc = emu_.CreateDoc("One\nTwo\nThree\nFour\nFive");
  std::string id = dev_.Link("notes.md", "", doc);
  std::string path = dev_.path("notes.md");
  dev_.RunOnce();
  ASSERT_EQ("One\n\nTwo\n\nThree\n\nFour\n\nFive\n", Base(id));

  // Both sides rewrite One and Three; the file alone rewrites Five, so the
  // merge has to be pushed. The push fails once: the backup must be there
  // all the same, and nothing else written.
  google::Document d = emu_.Document(doc);
  emu_.Edit(doc, json{{"edits",
                       {{{"action", "insertText"}, {"index", d.Body->Content[3].EndIndex - 1}, {"text", " (doc)"}},
                        {{"action", "insertText"}, {"index", d.Body->Content[1].EndIndex - 1}, {"text", " (doc)"}}}}});
  const std::string local = "One (local)\n\nTwo\n\nThree (local)\n\n\nFour\n\nFive (local)\n";
  WriteInPlace(path, local);
  // As many failures as the write's own tries.
  emu_.Fault(json{{"route", "docs.batchUpdate"}, {"status", 500}, {"count", 4}});
  std::string revision = emu_.Revision(doc);

  auto failed = dev_.RunOnce();
  EXPECT_EQ(1u, Count(failed.err, Line("notes.md", "Google Docs is failing (500 Internal Server Error)", "try again later")))
      << failed.err;
  EXPECT_EQ(local, ReadAll(path + ".bak"));
  EXPECT_EQ(local, ReadAll(path));
  EXPECT_EQ(revision, emu_.Revision(doc));
  EXPECT_EQ("One\n\nTwo\n\nThree\n\nFour\n\nFive\n", Base(id));

  auto r = dev_.RunOnce();
  EXPECT_TRUE(FirstPass(r.out, "notes.md",
                        Line("notes.md", kMerged, "Doc won conflicting block(s); local file backed up to notes.md.bak")));
  const std::string merged = "One (doc)\n\nTwo\n\nThree (doc)\n\nFour\n\nFive (local)\n";
  // The blank lines the file had before Four stay.
  EXPECT_EQ("One (doc)\n\nTwo\n\nThree (doc)\n\n\nFour\n\nFive (local)\n", ReadAll(path));
  EXPECT_EQ(merged, emu_.Markdown(doc));
  EXPECT_EQ(local, ReadAll(path + ".bak"));
  // The backend saw the failure without a sync time, then the clash with one.
  std::vector<std::string> outcomes;
  for (const auto& report : emu_.Reports()) {
    if (report["kind"] != "status" || report["sync_id"] != id || report["status"] == "paused") continue;
    outcomes.push_back(report["status"].get<std::string>() +
                       (report["last_synced_at"].get<std::string>().empty() ? " untimed" : " timed"));
  }
  auto failure = std::find(outcomes.begin(), outcomes.end(), "error untimed");
  ASSERT_NE(outcomes.end(), failure);
  ASSERT_NE(outcomes.end(), failure + 1);
  EXPECT_EQ("clash_resolved timed", failure[1]);
}

TEST_F(EngineE2ETest, UnsupportedEitherSideAndMissingFilesWriteNothing) {
  std::string ruleDoc = emu_.CreateDoc("Intro\nOutro");
  emu_.Edit(ruleDoc, json{{"action", "insertHorizontalRule"}, {"index", 7}});
  ASSERT_EQ("Unsupported: horizontal rule sharing its paragraph (Doc paragraph 2)", emu_.Markdown(ruleDoc));

  struct Case {
    std::string name, local, docID, wantLine;
  };
  std::string plainDoc = emu_.CreateDoc("Plain");
  const std::vector<Case> cases = {
      {"rule.md", "Intro\n\x01\n", plainDoc, Refused("rule.md", "control character (file line 2)")},
      {"docrule.md", "Intro\n", ruleDoc, Refused("docrule.md", "horizontal rule sharing its paragraph (Doc paragraph 2 («Outro»))")},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) ids.push_back(dev_.Link(c.name, c.local, c.docID));
  std::string missing = dev_.path("gone.md");
  std::string missingID = dev_.Link(missing, plainDoc);
  std::string revisions = emu_.Revision(plainDoc) + emu_.Revision(ruleDoc);

  auto r = dev_.RunOnce();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(1u, Count(r.err, cases[i].wantLine)) << r.err;
    EXPECT_EQ(cases[i].local, ReadAll(dev_.path(cases[i].name)));
    EXPECT_EQ("<missing>", dev_.Snapshot(ids[i]));
    EXPECT_EQ("", LastReport(ids[i])["last_synced_at"].get<std::string>());
  }
  EXPECT_EQ(1u, Count(r.err, Line("gone.md", "the file is gone", "restore it to sync it again, or stop syncing it: "
                                                                 "skrib remove " + missing)))
      << r.err;
  EXPECT_FALSE(Exists(missing));
  EXPECT_EQ("<missing>", dev_.Snapshot(missingID));
  EXPECT_EQ(revisions, emu_.Revision(plainDoc) + emu_.Revision(ruleDoc));
}

// Someone types in the Doc between the engine's read and its write: the
// write is refused, nothing is written anywhere, and the next reconcile
// merges both edits.
TEST_F(EngineE2ETest, ADocChangedDuringThePushIsRefusedAndMergedNextTime) {
  std::string doc = emu_.CreateDoc("First\nSecond\nThird");
  std::string id = dev_.Link("notes.md", "", doc);
  std::string path = dev_.path("notes.md");
  dev_.RunOnce();

  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput("watching 1 file(s)", 60s));
  emu_.Fault(json{{"route", "docs.batchUpdate"}, {"delay_ms", 3000}});
  SaveByRename(path, "First, edited locally\n\nSecond\n\nThird\n");
  // The fault is taken when the write arrives; then the person types.
  ASSERT_TRUE(Within(6s, [&] { return emu_.FaultsUsedUp(); }));
  emu_.Append(doc, "Typed meanwhile");

  const std::string refused =
      Line("notes.md", "error", "the Doc changed while syncing; nothing was written, the next sync will merge it");
  ASSERT_TRUE(daemon->WaitForOutput(refused, 30s, testutil::Child::Stream::kErr)) << daemon->Err();
  EXPECT_EQ("First\n\nSecond\n\nThird\n\nTyped meanwhile\n", emu_.Markdown(doc));
  EXPECT_EQ("First, edited locally\n\nSecond\n\nThird\n", ReadAll(path));
  EXPECT_EQ("First\n\nSecond\n\nThird\n", Base(id));

  SaveByRename(path, "First, edited locally\n\nSecond\n\nThird\n\n");  // any save triggers the next reconcile
  ASSERT_TRUE(daemon->WaitForOutput(Line("notes.md", kMerged), 30s)) << daemon->Out();
  const std::string merged = "First, edited locally\n\nSecond\n\nThird\n\nTyped meanwhile\n";
  EXPECT_EQ(merged, emu_.Markdown(doc));
  EXPECT_EQ(merged, Base(id));
  daemon->Signal(SIGINT);
  EXPECT_EQ(0, daemon->Wait(20s).exit_status);
  // The blank line that ended the file still ends it.
  EXPECT_EQ(merged + "\n", ReadAll(path));
  EXPECT_FALSE(Exists(path + ".bak"));
}

TEST_F(EngineE2ETest, AFailingStatusReportChangesNoOutcome) {
  std::string doc = emu_.CreateDoc("");
  std::string id = dev_.Link("notes.md", "Pushed anyway\n", doc);
  emu_.Fault(json{{"route", "api.updateSync"}, {"status", 500}});

  auto r = dev_.RunOnce();
  EXPECT_EQ(1u, Count(r.out, Line("notes.md", kPushed))) << r.out;
  EXPECT_EQ("Pushed anyway\n", emu_.Markdown(doc));
  EXPECT_EQ("Pushed anyway\n", Base(id));
  // The refused report is in the call log; the pause report went through.
  EXPECT_EQ(500, emu_.Calls("api.updateSync")[0]["status"]);
  EXPECT_EQ("paused", LastReport(id, true)["status"]);
}

}  // namespace
}  // namespace skrib::e2e
