// The paths on which a person's words used to be lost: a Doc write whose
// outcome was never saved, backups overwritten by the next conflict, a save
// from an editor that never reloaded a pull, and files whose bytes no Doc can
// hold.
#include <sys/stat.h>

#include <filesystem>

#include "syncengine/engine_fixture.h"
#include "testutil/file_mode.h"

namespace skrib::syncengine {
namespace {

using testutil::ModeOf;

class NoLossTest : public EngineTest {
 protected:
  void TearDown() override { testing::SetAtomicWriteHook(nullptr); }
};

// The first push of "B mine" ends without its base saved; the user then
// edits the same paragraph again. Their own earlier push must never count as
// someone else's edit.
TEST_F(NoLossTest, APushWhoseOutcomeWasNotSavedIsFoundInTheDoc) {
  enum class Cut { ReplyLost, KilledBeforeTheBase, NeverArrived };
  struct Case {
    const char* name;
    Cut cut;
    bool colleagueTypesAtTheTop;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"reply lost after the write", Cut::ReplyLost, false, "A\n\nB mine, again\n"},
      {"killed before the base was saved", Cut::KilledBeforeTheBase, false, "A\n\nB mine, again\n"},
      {"reply lost, then a colleague typed", Cut::ReplyLost, true, "Top\n\nA\n\nB mine, again\n"},
      {"killed, then a colleague typed", Cut::KilledBeforeTheBase, true, "Top\n\nA\n\nB mine, again\n"},
      {"the write never arrived", Cut::NeverArrived, false, "A\n\nB mine, again\n"},
      {"the write never arrived, a colleague typed", Cut::NeverArrived, true, "Top\n\nA\n\nB mine, again\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset({"A", "B"}, "r1");
    SaveBase("A\n\nB\n", "r1");
    WriteLocal("A\n\nB mine\n");
    docs_.afterBatch = MakeDoc({"A", "B mine"}, "r2");
    if (c.cut == Cut::KilledBeforeTheBase) {
      // Every snapshot write after the Doc write fails, as a kill would
      // leave it.
      testing::SetAtomicWriteHook([this](const std::string& temp) -> Result<void> {
        if (temp.find("/skrib/state/") != std::string::npos && !docs_.batches.empty()) return Fail("killed");
        return Ok();
      });
    } else {
      docs_.batchError = Error("POST x: context deadline exceeded");
      docs_.failAfterApplying = c.cut == Cut::ReplyLost;
    }
    EXPECT_EQ("error", Run().status);
    testing::SetAtomicWriteHook(nullptr);
    docs_.batchError.reset();
    docs_.failAfterApplying = false;

    const bool landed = c.cut != Cut::NeverArrived;
    std::vector<std::string> doc = {"A", landed ? "B mine" : "B"};
    if (c.colleagueTypesAtTheTop) {
      doc.insert(doc.begin(), "Top");
      docs_.doc = MakeDoc(doc, "r3");
    }
    WriteLocal("A\n\nB mine, again\n");
    docs_.afterBatch = MakeDoc({"unused"}, "r4");

    EXPECT_EQ(kSynced, Run());
    EXPECT_EQ(std::nullopt, Backup());
    EXPECT_EQ(c.want, Snapshot()->BaseMD);
    EXPECT_EQ(c.want, Local());
    EXPECT_TRUE(Snapshot()->PendingHash.empty());
  }
}

// A merge wrote the Doc and was killed before the file: the Doc holds the
// merge, the file the text it was made from. The file's next edit of the
// same paragraph is an edit of that text, not a conflict with the merge.
TEST_F(NoLossTest, AMergeCutShortBeforeTheFileIsWrittenIsFinishedNextTime) {
  SaveBase("A\n\nB\n", "r1");
  WriteLocal("A mine\n\nB\n");
  docs_.doc = MakeDoc({"A", "B theirs"}, "r2");
  docs_.afterBatch = MakeDoc({"A mine", "B theirs"}, "r3");
  testing::SetAtomicWriteHook([this](const std::string&) -> Result<void> {
    if (!docs_.batches.empty()) return Fail("killed");
    return Ok();
  });
  EXPECT_EQ("error", Run().status);
  testing::SetAtomicWriteHook(nullptr);
  ASSERT_EQ("A mine\n\nB\n", Local());

  WriteLocal("A mine, again\n\nB\n");
  docs_.afterBatch = MakeDoc({"A mine, again", "B theirs"}, "r4");
  EXPECT_EQ(kSynced, Run());
  EXPECT_EQ(std::nullopt, Backup());
  EXPECT_EQ("A mine, again\n\nB theirs\n", Local());
  EXPECT_EQ("A mine, again\n\nB theirs\n", Snapshot()->BaseMD);
}

// The record is the snapshot as it was, with the agreed text as its base and
// the write added: a write cut short changes nothing else.
TEST_F(NoLossTest, TheWriteIsRecordedBeforeItIsSent) {
  const std::string landed = "A\n\nX\n";
  struct Case {
    const char* name;
    state::Snapshot prior;  // SyncID, paths and time filled in below
    std::vector<std::string> doc;
    std::string docRevision, local;
    std::string wantBase, wantWritten, wantDocMD;
  };
  const std::vector<Case> cases = {
      {"a push onto the unchanged Doc", {.BaseMD = "A\n", .DocRevisionID = "r1"}, {"A"}, "r1", "A\n\nNew\n",
       "A\n", "A\n\nNew\n", "A\n"},
      {"a merge with a changed Doc", {.BaseMD = "A\n\nB\n", .DocRevisionID = "r1"}, {"A theirs", "B"}, "r2",
       "A\n\nB mine\n", "A\n\nB\n", "A theirs\n\nB mine\n", "A theirs\n\nB\n"},
      {"after an earlier write found in the Doc",
       {.BaseMD = "A\n",
        .DocRevisionID = "r1",
        .PendingMD = landed,
        .PendingDocMD = "A\n",
        .PendingLocalMD = landed,
        .PendingRevisionID = "r1",
        .PendingHash = hash(landed)},
       {"A", "X"}, "r2", "A\n\nX\n\nNew\n", landed, "A\n\nX\n\nNew\n", landed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.doc, c.docRevision);
    state::Snapshot prior = c.prior;
    prior.SyncID = "s1";
    prior.LocalPath = path_;
    prior.DocID = "doc1";
    prior.LocalHash = hash(prior.BaseMD);
    prior.SyncedAt = "2024-01-01T00:00:00Z";
    prior.RecentBases = {"Older\n"};
    ASSERT_TRUE(state::Save(prior));
    WriteLocal(c.local);
    docs_.batchError = Error("POST x: 500");
    EXPECT_EQ("error", Run().status);
    ASSERT_EQ(1u, docs_.batches.size());

    // The failed write left the record; the base is the agreed one.
    state::Snapshot want = prior;
    want.BaseMD = c.wantBase;
    want.LocalHash = hash(c.wantBase);
    want.PendingMD = c.wantWritten;
    want.PendingDocMD = c.wantDocMD;
    want.PendingLocalMD = c.local;
    want.PendingRevisionID = c.docRevision;
    want.PendingHash = hash(c.wantWritten);
    EXPECT_EQ(want, Snapshot());
  }
}

TEST_F(NoLossTest, EveryConflictKeepsItsOwnBackupWithTheFilesMode) {
  SaveBase("A\n");
  // A backup from before, wider than the file is now.
  ASSERT_TRUE(WriteFileAtomic(path_ + ".bak", "from before\n", {.mode = 0644}));
  const int rounds = kOlderBackups + 2;
  for (int i = 0; i < rounds; ++i) {
    SCOPED_TRACE(i);
    docs_.doc = MakeDoc({"A doc " + std::to_string(i)}, "r" + std::to_string(i));
    WriteLocal("A mine " + std::to_string(i) + "\n");
    ASSERT_EQ(0, chmod(path_.c_str(), 0600));
    EXPECT_EQ((Outcome{"clash_resolved", "Doc won conflicting block(s); local file backed up to notes.md.bak"}),
              Run());
    if (i == 0) {
      EXPECT_EQ("from before\n", ReadFile(path_ + ".bak.1").value_or("<missing>"));
    }
  }
  EXPECT_EQ("A mine " + std::to_string(rounds - 1) + "\n", Backup());
  EXPECT_EQ(0600u, ModeOf(path_ + ".bak"));
  for (int n = 1; n <= kOlderBackups; ++n) {
    SCOPED_TRACE(n);
    const std::string older = path_ + ".bak." + std::to_string(n);
    EXPECT_EQ("A mine " + std::to_string(rounds - 1 - n) + "\n", ReadFile(older).value_or("<missing>"));
    EXPECT_EQ(0600u, ModeOf(older));
  }
  EXPECT_FALSE(std::filesystem::exists(path_ + ".bak." + std::to_string(kOlderBackups + 1)));
}

TEST_F(NoLossTest, BackupsTakeTheModeOfTheFileAndAreNotRepeated) {
  struct Case {
    const char* name;
    mode_t mode;
    bool withBase;
  };
  const std::vector<Case> cases = {
      {"first link, private file", 0600, false},
      {"first link, shared file", 0644, false},
      {"merge, private file", 0600, true},
      {"merge, group-readable file", 0640, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset({"A doc", "B"});
    if (c.withBase) SaveBase("A\n\nB\n");
    // A merge's Doc write fails once, so the same loser is backed up twice.
    WriteLocal("A mine\n\nB\n\nC mine\n");
    ASSERT_EQ(0, chmod(path_.c_str(), c.mode));
    docs_.batchError = Error("POST x: 500");
    (void)Run();
    docs_.batchError.reset();
    (void)Run();
    EXPECT_EQ("A mine\n\nB\n\nC mine\n", Backup());
    EXPECT_EQ(c.mode, ModeOf(path_ + ".bak"));
    EXPECT_FALSE(std::filesystem::exists(path_ + ".bak.1"));
  }
}

// After a pull from base A, B, the user's editor saves text loaded before
// it. The save must not undo what the pull brought, and its own edits go
// through.
TEST_F(NoLossTest, ASaveFromBeforeAPullKeepsWhatThePullBrought) {
  struct Case {
    const char* name;
    std::vector<std::string> pulled;  // the Doc after a colleague's edit
    std::string saved;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"a paragraph added", {"A", "B", "C"}, "A mine\n\nB\n", "A mine\n\nB\n\nC\n"},
      {"a paragraph edited", {"A", "B theirs"}, "A mine\n\nB\n", "A mine\n\nB theirs\n"},
      {"a paragraph deleted", {"B"}, "A\n\nB\n\nD mine\n", "B\n\nD mine\n"},
      // The save shows one of the two new paragraphs: its editor had the
      // pull, so the other one was removed on purpose.
      {"the save shows the pull", {"A", "B", "C", "E"}, "A\n\nB\n\nE\n", "A\n\nB\n\nE\n"},
      // Nothing but the text from before: taken as meant.
      {"exactly the text from before", {"A", "B", "C"}, "A\n\nB\n", "A\n\nB\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset({"A", "B"});
    SaveBase("A\n\nB\n", "r1");
    WriteLocal("A\n\nB\n");
    docs_.doc = MakeDoc(c.pulled, "r2");
    ASSERT_EQ(kSynced, Run());

    WriteLocal(c.saved);
    docs_.afterBatch = MakeDoc({"unused"}, "r3");
    EXPECT_EQ(kSynced, Run());
    EXPECT_EQ(c.want, Local());
    EXPECT_EQ(c.want, Snapshot()->BaseMD);
    EXPECT_EQ(std::nullopt, Backup());
  }
}

TEST_F(NoLossTest, TextPutBackOnceStaysDeletedTheSecondTime) {
  SaveBase("A\n\nB\n", "r1");
  WriteLocal("A\n\nB\n");
  docs_.doc = MakeDoc({"A", "B", "C"}, "r2");
  ASSERT_EQ(kSynced, Run());
  WriteLocal("A mine\n\nB\n");
  docs_.afterBatch = MakeDoc({"A mine", "B", "C"}, "r3");
  ASSERT_EQ(kSynced, Run());
  ASSERT_EQ("A mine\n\nB\n\nC\n", Local());

  WriteLocal("A mine, again\n\nB\n");
  EXPECT_EQ(kSynced, Run());
  EXPECT_EQ("A mine, again\n\nB\n", Snapshot()->BaseMD);
  EXPECT_EQ("A mine, again\n\nB\n", Local());
}

// What no Doc can hold is refused before the Doc is read; the file, the Doc
// and the base stay as they were.
TEST_F(NoLossTest, TextNoDocCanHoldIsUnsupportedBeforeTheDocIsRead) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string local;
    std::string wantDetail;  // empty: synced
  };
  const std::vector<Case> cases = {
      {"old Mac line ends", "an old Mac file\rwith CR only\rline ends\r",
       "Unsupported: carriage-return line ends (old Mac format) (file line 1 («an old Mac file with CR…»))"},
      {"a lone carriage return", "A\n\nB\rC\n", "Unsupported: carriage return without a line feed (file line 3 («B C»))"},
      {"a carriage return before a CR LF", "A\r\n\r\nB\r\r\n",
       "Unsupported: carriage return without a line feed (file line 3 («B»))"},
      {"a NUL byte", "A\n\nB\0C\n"s, "Unsupported: NUL character (file line 3 («B C»))"},
      {"a control character", "A\x01\n", "Unsupported: control character (file line 1 («A»))"},
      {"a private-use character", "A\n\xEE\x80\x80\n", "Unsupported: private-use character (file line 2 («\uFFFD»))"},
      {"CR LF line ends are line ends", "A\r\n\r\nB\r\n\r\nC line\r\n", ""},
      // Lines only the file holds are never sent: they may hold anything.
      {"front matter and a definition holding what no Doc can",
       "---\nkey: \x01\xEE\x80\x80\rx\n---\nA\n\nB\n\nC line\n\n[unused]: https://x\x01\n", ""},
      {"the same after the front matter ends",
       "---\nkey: v\n---\nA\x01\n", "Unsupported: control character (file line 4 («A»))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset({"A", "B", "C line"});
    SaveBase("A\n\nB\n", "r0");
    WriteLocal(c.local);

    Outcome got = Run();
    EXPECT_EQ(c.local, Local());
    if (c.wantDetail.empty()) {
      EXPECT_EQ(kSynced, got);
      continue;
    }
    EXPECT_EQ((Outcome{"unsupported", c.wantDetail}), got);
    EXPECT_EQ(0, docs_.gets);
    EXPECT_TRUE(docs_.batches.empty());
    EXPECT_EQ("A\n\nB\n", Snapshot()->BaseMD);
  }
}

}  // namespace
}  // namespace skrib::syncengine
