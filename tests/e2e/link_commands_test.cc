// `list`, `remove` and `logout` against the emulator: what is linked on this
// computer can be seen and undone, and the computer signed out, with the
// dashboard told each time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "e2e/computer.h"
#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

constexpr char kEditor[] = "https://docs.test";
constexpr char kCantReach[] = "could not reach 127.0.0.1:9 — check the network connection and try again";

std::string EditURL(const std::string& docID) { return std::string(kEditor) + "/document/d/" + docID + "/edit"; }

class LinkCommandsTest : public ::testing::Test {
 protected:
  LinkCommandsTest() {
    token_ = emu_.SignIn("laptop");
    SignIn(emu_.base());
  }

  void SignIn(const std::string& apiBase) {
    mkdir((pc_.config() + "/skrib").c_str(), 0700);
    WriteInPlace(pc_.credentials(),
                 json{{"api_base", apiBase}, {"device_token", token_}, {"device_id", "laptop"}}.dump());
  }
  // `skrib` in the notes folder, times shown in UTC.
  testutil::RunResult Skrib(std::vector<std::string> args) {
    return pc_.Skrib(args, {{"SKRIB_DOCS_BASE", emu_.base()}, {"SKRIB_DOCS_EDITOR", kEditor}, {"TZ", "UTC"}},
                     pc_.files());
  }
  // Writes the file, makes a Doc with that title and links the two with the
  // real `skrib add`; the sync ID.
  std::string Link(const std::string& name, const std::string& title) {
    WriteInPlace(pc_.path(name), "# " + name + "\n");
    const std::string doc = emu_.CreateDocJSON(json{{"title", title}, {"text", ""}});
    auto r = Skrib({"add", name, "--doc", doc});
    if (r.exit_status != 0) throw std::runtime_error("add " + name + ": " + r.err);
    return SyncOf(pc_.path(name))["id"];
  }
  json SyncOf(const std::string& path) {
    const json syncs = emu_.Call("GET", "/emulator/syncs")["syncs"];
    for (const json& s : syncs) {
      if (s["local_path"] == path) return s;
    }
    return json();
  }
  // Reports a status as the daemon does.
  void Report(const std::string& syncID, const std::string& status, const std::string& detail) {
    httplib::Client c(emu_.base());
    c.set_bearer_token_auth(token_.c_str());
    auto r = c.Patch(("/api/syncs/" + syncID).c_str(), json{{"status", status}, {"detail", detail}}.dump(),
                     "application/json");
    if (!r || r->status != 200) throw std::runtime_error("report " + syncID);
  }
  std::string LinkFile(const std::string& syncID) { return pc_.config() + "/skrib/links/" + syncID + ".json"; }
  std::string SnapshotFile(const std::string& syncID) { return pc_.config() + "/skrib/state/" + syncID + ".json"; }
  void WriteSnapshot(const std::string& syncID, const std::string& path, const std::string& syncedAt) {
    mkdir((pc_.config() + "/skrib/state").c_str(), 0700);
    WriteInPlace(SnapshotFile(syncID), json{{"sync_id", syncID}, {"local_path", path}, {"synced_at", syncedAt}}.dump());
  }

  Emulator emu_;
  Computer pc_;
  std::string token_;
};

TEST_F(LinkCommandsTest, ListShowsEveryPairLinkedHereWithItsStatus) {
  auto r = Skrib({"list"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ("nothing is linked on this computer\n"
            "  link a file with: skrib add <file.md> --doc <docId|url>   (or --create, or --pick)\n",
            r.out);

  const std::string a = Link("a.md", "Weekly notes");
  const std::string b = Link("bé.md", "Plan");
  WriteSnapshot(a, pc_.path("a.md"), "2025-03-01T14:05:09Z");
  Report(b, "unsupported", "Unsupported: task list (file line 3)");
  // Listed by the backend, but not linked here: not this computer's.
  httplib::Client c(emu_.base());
  c.set_bearer_token_auth(token_.c_str());
  c.Post("/api/syncs", json{{"local_path", "/elsewhere/x.md"}, {"google_doc_id", "zzz"}}.dump(), "application/json");

  r = Skrib({"list"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ("", r.err);
  const std::string aDoc = SyncOf(pc_.path("a.md"))["google_doc_id"];
  const std::string bDoc = SyncOf(pc_.path("bé.md"))["google_doc_id"];
  // Columns as wide as their widest entry ("bé.md" is one character longer
  // than "a.md", not two), two spaces apart.
  const size_t file = pc_.path("a.md").size() + 3;
  auto cell = [](const std::string& s, size_t chars, size_t width) { return s + std::string(width - chars, ' '); };
  const std::string under(file, ' ');
  EXPECT_EQ(cell("FILE", 4, file) + cell("DOC", 3, 16) + cell("STATUS", 6, 13) + "LAST SYNC\n" +
                cell(pc_.path("a.md"), file - 3, file) + cell("\"Weekly notes\"", 14, 16) + cell("pending", 7, 13) +
                "2025-03-01 14:05\n" + under + EditURL(aDoc) + "\n" +
                cell(pc_.path("bé.md"), file - 2, file) + cell("\"Plan\"", 6, 16) + cell("unsupported", 11, 13) +
                "never\n" + under + EditURL(bDoc) + "\n" + under +
                "task list (file line 3) is outside the Markdown that skrib syncs — rewrite or remove it; skrib "
                "help dialect lists what syncs\n",
            r.out);

  r = Skrib({"list", "--json"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  const json listed = json::parse(r.out);
  EXPECT_FALSE(listed.contains("status_unavailable"));
  // Ordered by file, as the table is.
  json want = json::array();
  for (const std::string& id : {a, b}) {
    const bool isA = id == a;
    want.push_back({{"sync_id", id},
                    {"file", pc_.path(isA ? "a.md" : "bé.md")},
                    {"doc_id", isA ? aDoc : bDoc},
                    {"doc_title", isA ? "Weekly notes" : "Plan"},
                    {"doc_url", EditURL(isA ? aDoc : bDoc)},
                    {"status", isA ? "pending" : "unsupported"},
                    // In the table's plain words, and as the backend holds it.
                    {"detail", isA ? "" : "task list (file line 3) is outside the Markdown that skrib syncs — "
                                          "rewrite or remove it; skrib help dialect lists what syncs"},
                    {"detail_raw", isA ? "" : "Unsupported: task list (file line 3)"},
                    {"last_sync", isA ? json("2025-03-01T14:05:09Z") : json()}});
  }
  EXPECT_EQ(want, listed["pairs"]);
}

// The links are this computer's own record: without the backend the list is
// whole, only the status is unknown, and the error stream says why.
TEST_F(LinkCommandsTest, ListWorksWithoutTheBackend) {
  const std::string a = Link("a.md", "Weekly notes");
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string why;
  } cases[] = {
      {"backend unreachable", [this] { SignIn("http://127.0.0.1:9"); }, kCantReach},
      {"signed out", [this] { std::remove(pc_.credentials().c_str()); }, "not logged in — run: skrib login"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    auto r = Skrib({"list"});
    EXPECT_EQ(0, r.exit_status);
    EXPECT_NE(std::string::npos, r.out.find("\"Weekly notes\"  unknown  never\n")) << r.out;
    EXPECT_EQ("status unknown: " + c.why + "\n", r.err);

    r = Skrib({"list", "--json"});
    EXPECT_EQ(0, r.exit_status);
    const json listed = json::parse(r.out);
    EXPECT_EQ(c.why, listed["status_unavailable"]);
    ASSERT_EQ(1u, listed["pairs"].size());
    EXPECT_EQ(a, listed["pairs"][0]["sync_id"]);
    EXPECT_TRUE(listed["pairs"][0]["status"].is_null());
  }
  auto r = Skrib({"list", "--verbose"});
  EXPECT_EQ("status unknown: not logged in — run: skrib login\n", r.err);  // nothing rawer to show
}

TEST_F(LinkCommandsTest, RemoveForgetsThePairHereAndTellsTheDashboard) {
  const std::string a = Link("a.md", "Weekly notes");
  const std::string other = Link("other.md", "Other");
  const std::string doc = SyncOf(pc_.path("a.md"))["google_doc_id"];
  WriteSnapshot(a, pc_.path("a.md"), "2025-03-01T14:05:09Z");
  const std::string docBefore = emu_.Call("GET", "/emulator/documents/" + doc).dump();

  auto r = Skrib({"remove", "a.md"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ("✓ unlinked a.md from 📄 \"Weekly notes\"; the file and the Doc stay as they are\n", r.out);
  EXPECT_EQ("", r.err);
  EXPECT_FALSE(Exists(LinkFile(a)));
  EXPECT_FALSE(Exists(SnapshotFile(a)));
  EXPECT_TRUE(Exists(LinkFile(other)));
  EXPECT_EQ("# a.md\n", ReadAll(pc_.path("a.md")));
  EXPECT_EQ(docBefore, emu_.Call("GET", "/emulator/documents/" + doc).dump());
  const json sync = SyncOf(pc_.path("a.md"));
  EXPECT_EQ("paused", sync["status"]);
  EXPECT_EQ("unlinked on this computer", sync["status_detail"]);

  // Once only; `unlink` is the same command.
  r = Skrib({"unlink", "a.md"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("not linked on this computer: " + pc_.path("a.md") + "\n", r.err);
  EXPECT_EQ("  skrib list shows what is linked\n", r.out);

  // The pair is forgotten here even when the dashboard cannot be told; the
  // failure says so.
  SignIn("http://127.0.0.1:9");
  r = Skrib({"unlink", pc_.path("other.md")});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("✓ unlinked " + pc_.path("other.md") + " from 📄 \"Other\"; the file and the Doc stay as they are\n",
            r.out);
  EXPECT_EQ("the dashboard was not told: " + std::string(kCantReach) + "\n", r.err);
  EXPECT_FALSE(Exists(LinkFile(other)));
}

// A running service is restarted without the pair, and the dashboard's
// reason is reported after the stop, which reports its own.
TEST_F(LinkCommandsTest, RemoveRestartsARunningService) {
  ASSERT_EQ(0, Skrib({"install"}).exit_status);
  const std::string a = Link("a.md", "Weekly notes");
  pc_.ClearToolCalls();
  auto r = Skrib({"remove", "a.md"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ("✓ unlinked a.md from 📄 \"Weekly notes\"; the file and the Doc stay as they are\n"
            "  ↻ restarted the sync service to stop syncing it.\n",
            r.out);
  EXPECT_NE(std::string::npos, pc_.ToolCalls().find("--user\nstop\nskrib.service\n--\n--user\nstart\n"));
  EXPECT_EQ("unlinked on this computer", SyncOf(pc_.path("a.md"))["status_detail"]);
}

TEST_F(LinkCommandsTest, LogoutSignsOutKeepsTheLinksAndStopsTheService) {
  ASSERT_EQ(0, Skrib({"install"}).exit_status);
  const std::string a = Link("a.md", "Weekly notes");
  pc_.ClearToolCalls();

  auto r = Skrib({"logout"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ("✓ logged out; removed the saved sign-in from " + pc_.credentials() + "\n" +
                "  stopped the sync service; after skrib login, start it again with: skrib start\n"
                "  links are kept: after skrib login they sync again (skrib list shows them)\n",
            r.out);
  EXPECT_EQ("", r.err);
  // The token is gone; the device ID stays for the next sign-in.
  const json kept = json::parse(ReadAll(pc_.credentials()));
  EXPECT_EQ("", kept["device_token"]);
  EXPECT_EQ("laptop", kept["device_id"]);
  EXPECT_EQ(std::string::npos, ReadAll(pc_.credentials()).find(token_));
  EXPECT_TRUE(Exists(LinkFile(a)));
  EXPECT_NE(std::string::npos, pc_.ToolCalls().find("--user\nstop\nskrib.service\n")) << pc_.ToolCalls();
  const json reports = emu_.Call("GET", "/emulator/reports")["reports"];
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ("offline", reports.back()["kind"]);
  EXPECT_EQ("not logged in — run: skrib login\n", Skrib({"token"}).err);

  r = Skrib({"logout"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ("not logged in; nothing to sign out\n", r.out);
}

// Signing out does not depend on the backend: the sign-in is removed, and
// the failure to tell the dashboard is reported.
TEST_F(LinkCommandsTest, LogoutWithoutTheBackend) {
  SignIn("http://127.0.0.1:9");
  auto r = Skrib({"logout", "--verbose"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("", json::parse(ReadAll(pc_.credentials()))["device_token"]);
  EXPECT_TRUE(r.out.starts_with("✓ logged out;")) << r.out;
  EXPECT_TRUE(r.err.starts_with("the dashboard was not told this computer is offline: " + std::string(kCantReach) +
                                "\n  detail: Post \"http://127.0.0.1:9/api/device/offline\": "))
      << r.err;
}

// After `remove` the daemon never reads or writes the pair again, though the
// backend still lists it.
TEST(RemoveE2ETest, TheDaemonLeavesARemovedPairAlone) {
  Emulator emu;
  Device dev(emu, "laptop");
  const std::string doc = emu.CreateDoc("Theirs");
  const std::string kept = emu.CreateDoc("");  // the first pass pushes, and says so
  dev.Link("gone.md", "Mine\n", doc);
  dev.Link("kept.md", "Kept\n", kept);
  auto r = testutil::RunBinary(SKRIB_BIN, {.args = {"remove", "gone.md"},
                                           .env = {{"SKRIB_CONFIG_HOME", dev.home()},
                                                   {"HOME", dev.home()},
                                                   {"PATH", "/nonexistent"},
                                                   {"SKRIB_DOCS_BASE", emu.base()}},
                                           .cwd = dev.files(),
                                           .time_limit = 60s});
  ASSERT_EQ(0, r.exit_status) << r.err;
  emu.ClearCalls();
  auto run = dev.RunOnce();
  EXPECT_EQ(std::string::npos, run.out.find("gone.md")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("kept.md")) << run.out;
  EXPECT_EQ("Mine\n", ReadAll(dev.path("gone.md")));
  EXPECT_EQ("Theirs\n", emu.Markdown(doc));
  for (const json& call : emu.Calls("docs.get")) EXPECT_EQ(std::string::npos, call["path"].dump().find(doc));
}

}  // namespace
}  // namespace skrib::e2e
