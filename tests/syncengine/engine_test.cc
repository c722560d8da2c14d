#include "syncengine/engine_fixture.h"

#include <algorithm>
#include <filesystem>

#include "blocks/blocks.h"

namespace skrib::syncengine {
namespace {

TEST_F(EngineTest, FirstLinkDecidesByBlankness) {
  struct Case {
    const char* name;
    std::string local;
    std::vector<std::string> doc;
    Outcome want;
    std::string wantLocal;
    std::optional<std::string> wantBackup;
    size_t wantBatches;
    std::string wantBase;
    std::string wantRevision;
  };
  const std::vector<Case> cases = {
      {"blank Doc takes the local text", "Hello   world\nagain\n", {}, kSynced, "Hello   world\nagain\n",
       std::nullopt, 1, "Hello   world again\n", "r2"},
      {"blank file takes the Doc", "  \n\n", {"From the Doc"}, kSynced, "From the Doc\n", std::nullopt, 0,
       "From the Doc\n", "r1"},
      {"both empty agree on nothing", "", {}, kSynced, "", std::nullopt, 0, "", "r1"},
      {"equal texts agree", "Same\n", {"Same"}, kSynced, "Same\n", std::nullopt, 0, "Same\n", "r1"},
      {"different texts: the Doc wins", "Mine\n\n\n", {"Theirs"},
       {"clash_resolved", "Doc won on first link; local file backed up to notes.md.bak"}, "Theirs\n\n\n", "Mine\n\n\n", 0,
       "Theirs\n", "r1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.doc);
    docs_.afterBatch = MakeDoc({"Hello   world again"}, "r2");
    WriteLocal(c.local);

    EXPECT_EQ(c.want, engine_.reconcile(Context::Background(), sync_));
    EXPECT_EQ(c.wantLocal, Local());
    EXPECT_EQ(c.wantBackup, Backup());
    ASSERT_EQ(c.wantBatches, docs_.batches.size());
    if (c.wantBatches > 0) {
      EXPECT_EQ("r1", docs_.batches[0].computedOnRevision);
    }
    auto snap = Snapshot();
    ASSERT_TRUE(snap.has_value());
    EXPECT_EQ((state::Snapshot{"s1", path_, "doc1", c.wantBase, c.wantRevision, hash(c.wantBase), kSyncedAt}),
              *snap);
  }
}

TEST_F(EngineTest, PushComputesOnTheFetchedDocAndRecordsTheRevisionAfter) {
  SaveBase("One\n");
  docs_.doc = MakeDoc({"One"}, "r1");
  docs_.afterBatch = MakeDoc({"One", "Two"}, "r2");
  WriteLocal("One\n\nTwo\n");

  EXPECT_EQ(kSynced, Run());
  ASSERT_EQ(1u, docs_.batches.size());
  EXPECT_EQ("doc1", docs_.batches[0].docID);
  EXPECT_EQ("r1", docs_.batches[0].computedOnRevision);
  EXPECT_GT(docs_.batches[0].requests, 0u);
  EXPECT_EQ(1, docs_.gets);  // the revision after comes with the write's reply
  EXPECT_EQ("One\n\nTwo\n", Local());
  EXPECT_EQ(std::nullopt, Backup());
  EXPECT_EQ("One\n\nTwo\n", Snapshot()->BaseMD);
  EXPECT_EQ("r2", Snapshot()->DocRevisionID);
}

// Nothing is read again after a write: the new base's revision is the one
// the write's reply names, or the one read when only the file was written.
TEST_F(EngineTest, TheRevisionAfterAWriteIsTheOneItsReplyNames) {
  struct Case {
    const char* name;
    std::string local;
    std::vector<std::string> doc;
    std::string replyRevision;
    size_t writes;
    std::string wantRevision;
  };
  const std::vector<Case> cases = {
      {"push", "A\n\nB2\n", {"A", "B"}, "r2", 1, "r2"},
      {"push, the reply names none", "A\n\nB2\n", {"A", "B"}, "", 1, ""},
      {"merge written both ways", "A2\n\nB\n", {"A", "B2"}, "r2", 1, "r2"},
      {"pull", "A\n\nB\n", {"A", "B2"}, "r2", 0, "r1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.doc);
    docs_.afterBatch = MakeDoc({"A2", "B2"}, c.replyRevision);
    SaveBase("A\n\nB\n");
    WriteLocal(c.local);

    EXPECT_EQ(kSynced, Run());
    EXPECT_EQ(c.writes, docs_.batches.size());
    EXPECT_EQ(1, docs_.gets);
    EXPECT_EQ(c.wantRevision, Snapshot()->DocRevisionID);
  }
}

// Google names the revision to the Doc's editors only. While the user may
// only read, a Doc that still holds the agreed text is taken to be at the
// recorded revision, so the first read once edit access is given is not
// mistaken for a copy that lags behind; a Doc with new text is past it.
TEST_F(EngineTest, AReadNamingNoRevisionKeepsTheRecordedOneWhileTheDocHoldsTheAgreedText) {
  SaveBase("A\n", "r0");
  WriteLocal("A\n");
  docs_.doc = MakeDoc({"A"}, "");
  EXPECT_EQ(kSynced, Run());
  EXPECT_EQ("r0", Snapshot()->DocRevisionID);
  EXPECT_TRUE(Snapshot()->EarlierRevisions.empty());

  // Edit access: the Doc, at r0 all along, takes the file's next edit.
  WriteLocal("A\n\nB\n");
  docs_.doc = MakeDoc({"A"}, "r0");
  docs_.afterBatch = MakeDoc({"A", "B"}, "r1");
  Outcome pushed = Run();
  EXPECT_EQ(kSynced, pushed);
  EXPECT_EQ(Change::kPushed, pushed.change);
  ASSERT_EQ(1u, docs_.batches.size());
  EXPECT_EQ("r1", Snapshot()->DocRevisionID);

  // Read only again, and someone else edits the Doc: its text is pulled and
  // r1 is behind it.
  docs_.doc = MakeDoc({"A", "B", "C"}, "");
  Outcome pulled = Run();
  EXPECT_EQ(Change::kPulled, pulled.change);
  EXPECT_EQ("A\n\nB\n\nC\n", Local());
  EXPECT_EQ("", Snapshot()->DocRevisionID);
  EXPECT_EQ((std::vector<std::string>{"r1", "r0"}), Snapshot()->EarlierRevisions);
}

// The daemon learns of the engine's writes of the file, so that the
// watcher's report of one is not reconciled again.
TEST_F(EngineTest, TellsWhichFileWritesAreItsOwn) {
  struct Case {
    const char* name;
    std::string local;
    std::vector<std::string> doc;
    bool fileWritten;
  };
  const std::vector<Case> cases = {
      {"pull", "A\n\nB\n", {"A", "B2"}, true},
      {"merge", "A2\n\nB\n", {"A", "B2"}, true},
      {"push", "A\n\nB2\n", {"A", "B"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.doc);
    OwnWrites writes;
    engine_.Writes = &writes;
    SaveBase("A\n\nB\n");
    WriteLocal(c.local);
    EXPECT_EQ(kSynced, Run());
    EXPECT_EQ(c.fileWritten, writes.Consume(path_));
    engine_.Writes = nullptr;
  }
}

TEST_F(EngineTest, PullReplacesTheFileKeepsItsModeAndMakesNoBackup) {
  SaveBase("Old\n");
  docs_.doc = MakeDoc({"# New title", "Body"}, "r5");
  WriteLocal("Old\n");
  ASSERT_EQ(0, chmod(path_.c_str(), 0600));

  EXPECT_EQ(kSynced, Run());
  EXPECT_EQ("# New title\n\nBody\n", Local());
  EXPECT_EQ(std::nullopt, Backup());
  EXPECT_TRUE(docs_.batches.empty());
  struct stat st {};
  ASSERT_EQ(0, stat(path_.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ("# New title\n\nBody\n", Snapshot()->BaseMD);
  EXPECT_EQ("r5", Snapshot()->DocRevisionID);
}

TEST_F(EngineTest, NoChangeWritesNothingButSavesTheSnapshotAgain) {
  SaveBase("A\n\nB\n", "r0");
  docs_.doc = MakeDoc({"A", "B"}, "r3");
  // Extra blank lines leave the canonical form as it was: no edit.
  WriteLocal("A\n\n\n\nB\n");
  struct stat before {};
  ASSERT_EQ(0, stat(path_.c_str(), &before));

  EXPECT_EQ(kSynced, Run());
  EXPECT_EQ("A\n\n\n\nB\n", Local());
  struct stat after {};
  ASSERT_EQ(0, stat(path_.c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_TRUE(docs_.batches.empty());
  EXPECT_EQ(1, docs_.gets);
  EXPECT_EQ(kSyncedAt, Snapshot()->SyncedAt);
  EXPECT_EQ("r3", Snapshot()->DocRevisionID);
}

TEST_F(EngineTest, MergeWritesOnlyTheSidesThatDiffer) {
  struct Case {
    const char* name;
    std::string local;
    std::vector<std::string> doc;
    std::string wantLocal;
    size_t wantBatches;
  };
  // Base: A, B, C.
  const std::vector<Case> cases = {
      {"both sides gain", "A2\n\nB\n\nC\n", {"A", "B", "C2"}, "A2\n\nB\n\nC2\n", 1},
      {"both made the same edit", "A\n\nC\n", {"A", "C"}, "A\n\nC\n", 0},
      {"merge equals the Doc: no push", "A\n\nB\n\nC\n\nD\n", {"A", "B2", "C", "D"}, "A\n\nB2\n\nC\n\nD\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.doc);
    docs_.afterBatch = MakeDoc({"A2", "B", "C2"}, "r2");
    SaveBase("A\n\nB\n\nC\n");
    WriteLocal(c.local);

    EXPECT_EQ(kSynced, Run());
    EXPECT_EQ(c.wantLocal, Local());
    EXPECT_EQ(c.wantBatches, docs_.batches.size());
    EXPECT_EQ(std::nullopt, Backup());
    EXPECT_EQ(c.wantLocal, Snapshot()->BaseMD);
  }
}

TEST_F(EngineTest, MergeEqualToLocalLeavesTheFileUntouched) {
  SaveBase("A\n\nB\n");
  docs_.doc = MakeDoc({"A", "B", "C"}, "r1");  // the Doc gained C
  docs_.afterBatch = MakeDoc({"A2", "B", "C"}, "r2");
  WriteLocal("A2\n\nB\n\nC\n");  // the same C, and an edit of A
  struct stat before {};
  ASSERT_EQ(0, stat(path_.c_str(), &before));

  EXPECT_EQ(kSynced, Run());
  EXPECT_EQ(1u, docs_.batches.size());
  struct stat after {};
  ASSERT_EQ(0, stat(path_.c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(EngineTest, ConflictsBackUpTheFileBeforeAnythingElse) {
  SaveBase("A\n\nB\n\nC\n");
  // Both sides rewrote A and C differently; the local file also has layout
  // the canonical form drops, which the backup must keep.
  WriteLocal("A local\n\n\nB\n\nC local\n");
  docs_.doc = MakeDoc({"A doc", "B", "C doc", "D"}, "r1");

  Outcome got = Run();
  // A doc wins over A local; C doc and the new D win the gap after B.
  EXPECT_EQ((Outcome{"clash_resolved", "Doc won conflicting block(s); local file backed up to notes.md.bak"}), got);
  EXPECT_EQ("A local\n\n\nB\n\nC local\n", Backup());
  EXPECT_TRUE(docs_.batches.empty());  // the merge is the Doc's text
  // The blank lines the file had before B stay.
  EXPECT_EQ("A doc\n\n\nB\n\nC doc\n\nD\n", Local());
  EXPECT_EQ("A doc\n\nB\n\nC doc\n\nD\n", Snapshot()->BaseMD);
}

TEST_F(EngineTest, ConflictBackupPrecedesThePush) {
  SaveBase("A\n\nB\n");
  WriteLocal("A local\n\nB\n\nE\n");
  docs_.doc = MakeDoc({"A doc", "B"}, "r1");
  docs_.afterBatch = MakeDoc({"A doc", "B", "E"}, "r2");

  Outcome got = Run();
  EXPECT_EQ("clash_resolved", got.status);
  ASSERT_EQ(1u, docs_.batches.size());
  EXPECT_TRUE(docs_.batches[0].backupExisted);
  // The Doc is written before the local file.
  EXPECT_EQ("A local\n\nB\n\nE\n", docs_.batches[0].localAtBatch);
  EXPECT_EQ("A doc\n\nB\n\nE\n", Local());
  EXPECT_EQ("r2", Snapshot()->DocRevisionID);
}

TEST_F(EngineTest, FailuresBecomeOutcomesAndLeaveTheBase) {
  struct Case {
    const char* name;
    std::function<void(EngineTest&)> setup;
    std::string wantStatus;
    std::string wantDetail;  // exact, or a prefix when it ends in "*"
    int wantGets;
  };
  const std::vector<Case> cases = {
      {"file missing",
       [](EngineTest& t) { std::filesystem::remove(t.path_); }, "error",
       "file missing: open " + path_ + ": No such file or directory", 0},
      {"unsupported local file, before the Doc is fetched",
       [](EngineTest& t) { t.WriteLocal("A\n\n```go\nfunc x() \xff\n"); }, "unsupported", "Unsupported: *", 0},
      {"unsupported Doc", [](EngineTest& t) { t.docs_.doc = UnsupportedDoc(); }, "unsupported", "Unsupported: *", 1},
      {"doc fetch", [](EngineTest& t) { t.docs_.failingGets = {0}; }, "error",
       "doc fetch: GET doc1: 503 Service Unavailable: try later", 1},
      {"state load",
       [](EngineTest&) { ASSERT_TRUE(WriteFileAtomic(*state::Path("s1"), "{not json", {})); }, "error",
       "state load: *", 1},
      {"push refused by the service",
       [](EngineTest& t) {
         t.WriteLocal("A\n\nB local\n");
         t.docs_.batchError = Error("POST https://docs/v1/documents/doc1:batchUpdate: 500 Internal Server Error: x");
       },
       "error", "POST https://docs/v1/documents/doc1:batchUpdate: 500 Internal Server Error: x", 1},
      {"Doc changed since it was read",
       [](EngineTest& t) {
         t.WriteLocal("A\n\nB local\n");
         t.docs_.batchError = Error::Wrap("POST x: 400 Bad Request: FAILED_PRECONDITION: %w", ErrDocChanged);
       },
       "error", "the Doc changed while syncing; nothing was written, the next sync will merge it", 1},
      {"backup cannot be written",
       [](EngineTest& t) {
         t.WriteLocal("A local\n\nB\n");
         t.docs_.doc = MakeDoc({"A doc", "B"}, "r1");
         std::filesystem::create_directory(t.path_ + ".bak");
         std::filesystem::create_directory(t.path_ + ".bak/keep");
       },
       "error", "backup: rename " + path_ + ".bak: *", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset({"A", "B"});
    SaveBase("A\n\nB\n", "r0");
    WriteLocal("A\n\nB\n");
    c.setup(*this);
    const std::string localBefore = Local();

    Outcome got = engine_.reconcile(Context::Background(), sync_);
    EXPECT_EQ(c.wantStatus, got.status);
    if (c.wantDetail.ends_with("*")) {
      EXPECT_TRUE(got.detail.starts_with(c.wantDetail.substr(0, c.wantDetail.size() - 1))) << got.detail;
    } else {
      EXPECT_EQ(c.wantDetail, got.detail);
    }
    EXPECT_EQ(c.wantGets, docs_.gets);
    EXPECT_EQ(localBefore, Local());
    if (c.wantDetail.starts_with("state load")) continue;
    auto snap = Snapshot();
    ASSERT_TRUE(snap.has_value());
    EXPECT_EQ("A\n\nB\n", snap->BaseMD);
    EXPECT_EQ("r0", snap->DocRevisionID);
  }
}

TEST_F(EngineTest, UnsupportedLocalFileNamesTheConstructAndLine) {
  WriteLocal("Intro\n\nSee \xc3(y)\n");
  Outcome got = engine_.reconcile(Context::Background(), sync_);
  EXPECT_EQ("unsupported", got.status);
  EXPECT_TRUE(got.detail.ends_with("invalid UTF-8 (file line 3 («See \uFFFD(y)»))")) << got.detail;
  EXPECT_EQ(0, docs_.gets);
}

TEST_F(EngineTest, StateSaveFailureIsReportedAndChangesNoSnapshot) {
  SaveBase("Old\n", "r0");
  WriteLocal("Old\n");
  docs_.doc = MakeDoc({"New"}, "r1");
  testing::SetAtomicWriteHook([](const std::string& temp) -> Result<void> {
    if (temp.find("/skrib/state/") != std::string::npos) return Fail("disk full");
    return Ok();
  });
  Outcome got = engine_.reconcile(Context::Background(), sync_);
  testing::SetAtomicWriteHook(nullptr);

  EXPECT_EQ((Outcome{"error", "state save: disk full"}), got);
  // The pull itself went through; the old base stays for the next run.
  EXPECT_EQ("New\n", Local());
  EXPECT_EQ("Old\n", Snapshot()->BaseMD);
}

// A save the user makes while the Doc is being fetched is not overwritten:
// the reconcile stops with nothing written and the next one merges it.
TEST_F(EngineTest, LocalSaveDuringTheFetchIsNeverOverwritten) {
  struct Case {
    const char* name;
    bool withBase;
    std::string local;
  };
  const std::vector<Case> cases = {
      {"pull", true, "A\n\nB\n"},
      {"merge", true, "A local\n\nB\n"},
      {"first link into a blank file", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset({"A", "B doc"});
    if (c.withBase) SaveBase("A\n\nB\n", "r0");
    WriteLocal(c.local);
    docs_.duringGet = [this] { WriteLocal("Typed meanwhile\n"); };

    Outcome got = engine_.reconcile(Context::Background(), sync_);
    EXPECT_EQ((Outcome{"error", std::string(kLocalChangedDetail)}), got);
    EXPECT_EQ("Typed meanwhile\n", Local());
    auto snap = Snapshot();
    EXPECT_EQ(c.withBase, snap.has_value());
    if (snap) {
      EXPECT_EQ("A\n\nB\n", snap->BaseMD);
    }
  }
}

TEST_F(EngineTest, FirstLinkBacksUpTheFileAsItIsWhenTheDocWins) {
  WriteLocal("Mine\n");
  docs_.doc = MakeDoc({"Theirs"}, "r1");
  docs_.duringGet = [this] { WriteLocal("Mine, saved again\n"); };

  EXPECT_EQ("clash_resolved", engine_.reconcile(Context::Background(), sync_).status);
  EXPECT_EQ("Mine, saved again\n", Backup());
  EXPECT_EQ("Theirs\n", Local());
}

TEST_F(EngineTest, ReportsEveryOutcomeWithATimeOnlyWhenSynced) {
  struct Case {
    const char* name;
    std::function<void(EngineTest&)> setup;
    Report want;
  };
  const std::vector<Case> cases = {
      {"synced", [](EngineTest&) {}, {"s1", "synced", "", kSyncedAt}},
      {"clash_resolved",
       [](EngineTest& t) { t.docs_.doc = MakeDoc({"Other"}, "r1"); },
       {"s1", "clash_resolved", "Doc won on first link; local file backed up to notes.md.bak", kSyncedAt}},
      {"unsupported", [](EngineTest& t) { t.WriteLocal("- a \xff task\n"); }, {"s1", "unsupported", "*", ""}},
      {"error", [](EngineTest& t) { std::filesystem::remove(t.path_); }, {"s1", "error", "*", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset({"Same"});
    reporter_ = FakeReporter();
    WriteLocal("Same\n");
    c.setup(*this);

    Outcome got = Run();
    ASSERT_EQ(1u, reporter_.reports.size());
    Report r = reporter_.reports[0];
    EXPECT_EQ(got.status, r.status);
    EXPECT_EQ(got.detail, r.detail);
    if (c.want.detail == "*") r.detail = "*";
    EXPECT_EQ(c.want, r);
  }
}

TEST_F(EngineTest, AFailingReporterChangesNothingAndNoReporterIsFine) {
  WriteLocal("Same\n");
  docs_.doc = MakeDoc({"Same"}, "r1");
  reporter_.fail = true;
  EXPECT_EQ(kSynced, Run());
  EXPECT_EQ(1u, reporter_.reports.size());

  Engine silent{&docs_, nullptr, nullptr};
  EXPECT_EQ(kSynced, silent.Reconcile(Context::Background(), sync_));
  EXPECT_EQ(1u, reporter_.reports.size());
  // Without a clock the system clock stamps the snapshot.
  EXPECT_NE(kSyncedAt, Snapshot()->SyncedAt);
  EXPECT_EQ(20u, Snapshot()->SyncedAt.size());
}

TEST(HashTest, IsTheSha256InLowercaseHex) {
  EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", hash(""));
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", hash("abc"));
}

// Only a Doc's first tab syncs; with more than one, every pass's status
// says so, beside whatever else it says, and reports it.
TEST_F(EngineTest, SaysWhenOnlyTheFirstOfSeveralTabsSyncs) {
  struct Case {
    const char* name;
    int tabs;
    std::string local;
    Outcome want;
  } cases[] = {
      {"no tabs listed", 0, "Old\n", kSynced},
      {"one tab", 1, "Old\n", kSynced},
      {"a pull", 2, "Old\n", {"synced", "syncing the first of 2 tabs"}},
      {"nested tabs counted", 5, "A\n", {"synced", "syncing the first of 5 tabs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset({"A"}, "r2");
    docs_.doc.TabCount = c.tabs;
    SaveBase("Old\n");
    WriteLocal(c.local);
    reporter_.reports.clear();
    EXPECT_EQ(c.want, Run());
    EXPECT_EQ("A\n", Local());
    ASSERT_EQ(1u, reporter_.reports.size());
    EXPECT_EQ(c.want.detail, reporter_.reports[0].detail);
  }
}

}  // namespace
}  // namespace skrib::syncengine
