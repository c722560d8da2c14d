// `skrib add` against the emulator: argument handling, the three ways to
// choose a Doc, the registration, and the restart of a running service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "e2e/computer.h"
#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

constexpr char kEditor[] = "https://docs.test";
constexpr char kUsage[] = "usage: skrib add <file.md> (--doc <docId|url> | --create [--title T] | --pick)\n";
constexpr char kOneOf[] = "provide exactly one of --doc <docId|url>, --create, or --pick\n";
constexpr char kHint[] = "  start syncing with: skrib install   (or run in the foreground: skrib run)\n";
constexpr char kRestarted[] = "  ↻ restarted the sync service to pick up the new linkage.\n";
constexpr char kSeeHelp[] = "see: skrib add --help\n";

// The line of a new link: the file as the user named it, the Doc by its
// title (quoted).
std::string Linked(const std::string& file, const std::string& title) {
  return "✓ linked " + file + " → 📄 \"" + title + "\"\n";
}
std::string EditURL(const std::string& docID) { return std::string(kEditor) + "/document/d/" + docID + "/edit"; }

class AddTest : public ::testing::Test {
 protected:
  AddTest() {
    token_ = emu_.SignIn("laptop");
    SignIn(pc_);
  }

  void SignIn(Computer& pc, const std::string& apiBase = "") {
    mkdir((pc.config() + "/skrib").c_str(), 0700);
    WriteInPlace(pc.credentials(),
                 json{{"api_base", apiBase.empty() ? emu_.base() : apiBase}, {"device_token", token_},
                      {"device_id", "laptop"}}
                     .dump());
  }
  // `skrib add` with `args`, run in the computer's notes folder.
  testutil::RunResult Add(std::vector<std::string> args, const Computer& pc) {
    args.insert(args.begin(), "add");
    return pc.Skrib(args, {{"SKRIB_DOCS_BASE", emu_.base()}, {"SKRIB_DOCS_EDITOR", kEditor}}, pc.files());
  }
  testutil::RunResult Add(std::vector<std::string> args) { return Add(std::move(args), pc_); }
  // A file in the notes folder; its absolute path.
  std::string File(const std::string& name) {
    WriteInPlace(pc_.path(name), "# " + name + "\n");
    return pc_.path(name);
  }
  json Syncs() { return emu_.Call("GET", "/emulator/syncs")["syncs"]; }
  // The pair registered for `path`; null when there is none.
  json SyncOf(const std::string& path) {
    for (const json& s : Syncs()) {
      if (s["local_path"] == path) return s;
    }
    return json();
  }
  json Documents() { return emu_.Call("GET", "/emulator/documents")["documents"]; }
  json DocumentOf(const std::string& id) {
    for (const json& d : Documents()) {
      if (d["documentId"] == id) return d;
    }
    return json();
  }

  Emulator emu_{{"--auto-approve"}};
  Computer pc_;
  std::string token_;
};

TEST_F(AddTest, MisuseExitsTwoBeforeTheSignInIsLookedAt) {
  Computer fresh;  // not signed in
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, kUsage},
      {{"--create"}, kUsage},
      {{"a.md", "b.md", "--create"}, kUsage},
      {{"a.md", "--pick", "b.md"}, kUsage},
      {{"notes.md"}, kOneOf},
      {{"notes.md", "--doc", ""}, kOneOf},
      {{"notes.md", "--create", "--pick"}, kOneOf},
      {{"--doc", "x", "notes.md", "--create"}, kOneOf},
      {{"--title", "T", "notes.md"}, kOneOf},
      {{"notes.md", "--bogus"}, "flag provided but not defined: --bogus\n" + std::string(kSeeHelp)},
      {{"a.md", "b.md", "--create", "--doc"}, "flag needs an argument: --doc\n" + std::string(kSeeHelp)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = Add(c.args, fresh);
    EXPECT_EQ(2, r.exit_status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(c.err, r.err);
  }
  EXPECT_TRUE(Syncs().empty());
}

TEST_F(AddTest, NeedsASignIn) {
  Computer fresh;
  auto r = Add({File("notes.md"), "--doc", "abc"}, fresh);
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("not logged in — run: skrib login\n", r.err);
  EXPECT_TRUE(Syncs().empty());
}

TEST_F(AddTest, ExistingDocByURLOrID) {
  const std::string url = "https://docs.google.com/document/d/1AbC_d-9/edit#heading=h.x";
  struct Case {
    std::vector<std::string> args;  // "%f" stands for the file
    std::string docID;
    std::string docURL;
  } cases[] = {
      {{"%f", "--doc", url}, "1AbC_d-9", url},
      {{"--doc=" + url, "%f", "--force"}, "1AbC_d-9", url},  // the same Doc again
      {{"--doc", "  bare-ID_1 ", "%f"}, "bare-ID_1", ""},
      {{"%f", "-doc", "docs.google.com/document/d/noScheme/edit"}, "noScheme", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    if (DocumentOf(c.docID).is_null()) {
      emu_.CreateDocJSON(json{{"documentId", c.docID}, {"title", "Doc " + c.docID}, {"text", ""}});
    }
    const std::string name = "file" + std::to_string(++n) + ".md";
    const std::string path = File(name);
    std::vector<std::string> args = c.args;
    for (auto& a : args) {
      if (a == "%f") a = name;
    }
    auto r = Add(args);
    EXPECT_EQ(0, r.exit_status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(Linked(name, "Doc " + c.docID) + kHint, r.out);
    json sync = SyncOf(path);
    EXPECT_EQ(c.docID, sync["google_doc_id"]);
    EXPECT_EQ(c.docURL, sync["doc_url"]);
  }
  // Each Doc was read once, to check access and show its title; none was
  // written.
  EXPECT_EQ(std::size(cases), emu_.Calls("docs.get").size());  // one read per add
  EXPECT_TRUE(emu_.Calls("docs.batchUpdate").empty());
}

// What --doc names is checked before anything is done: the wrong kind of
// address is misuse; a Doc that cannot be opened is refused after the one
// read. Nothing is registered either way.
TEST_F(AddTest, TheDocIsCheckedBeforeLinking) {
  File("notes.md");
  emu_.CreateDocJSON(json{{"documentId", "1AbC"}, {"title", "Weekly notes"}, {"text", ""}});
  struct Case {
    std::string doc;
    int status;
    std::string err;
  } cases[] = {
      {"https://example.com/foo", 2,
       "invalid value \"https://example.com/foo\" for flag --doc: example.com is not Google Docs; give the Doc's "
       "address from docs.google.com or its ID\n"},
      {"https://docs.google.com/spreadsheets/d/1AbC/edit", 2,
       "invalid value \"https://docs.google.com/spreadsheets/d/1AbC/edit\" for flag --doc: that is a Google Sheets "
       "spreadsheet, not a Google Docs document\n"},
      {"https://drive.google.com/drive/folders/1AbC", 2,
       "invalid value \"https://drive.google.com/drive/folders/1AbC\" for flag --doc: that is a Google Drive folder, "
       "not a Google Docs document\n"},
      {"my notes", 2, "invalid value \"my notes\" for flag --doc: not a Google Docs document ID or address\n"},
      {"nope", 1,
       "cannot link: the Doc was not found, or it is not shared with this Google account — check the Doc's address, "
       "or share the Doc with this account\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    auto r = Add({"notes.md", "--doc", c.doc});
    EXPECT_EQ(c.status, r.exit_status);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
  }
  EXPECT_TRUE(Syncs().empty());

  // The address of an account other than the first gives the same Doc.
  auto r = Add({"notes.md", "--doc", std::string(kEditor) + "/document/u/1/d/1AbC/edit"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ(Linked("notes.md", "Weekly notes") + kHint, r.out);
  EXPECT_EQ("1AbC", SyncOf(pc_.path("notes.md"))["google_doc_id"]);
}

// A file or a Doc linked already is refused; --force links the file to the
// new Doc and says what became of the old link, which is then forgotten
// whole (its sync state too) and never syncs with the file again.
TEST_F(AddTest, LinkingOverALinkNeedsForce) {
  const std::string notes = File("notes.md");
  File("other.md");
  emu_.CreateDocJSON(json{{"documentId", "old"}, {"title", "Old notes"}, {"text", ""}});
  emu_.CreateDocJSON(json{{"documentId", "new"}, {"title", "New notes"}, {"text", ""}});
  ASSERT_EQ(0, Add({"notes.md", "--doc", "old"}).exit_status);
  const std::string syncID = SyncOf(notes)["id"];
  const std::string snapshot = pc_.config() + "/skrib/state/" + syncID + ".json";
  WriteInPlace(snapshot, json{{"sync_id", syncID}, {"local_path", notes}, {"doc_id", "old"}, {"base_md", "# Old\n"}}
                             .dump());

  struct Case {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"notes.md", "--doc", "new"},
       "cannot link: notes.md is already linked to 📄 \"Old notes\" (" + EditURL("old") +
           ") — to link it to another Doc instead, add --force; to stop syncing it, run: skrib remove notes.md\n"},
      {{"notes.md", "--doc", "old"}, "cannot link: notes.md is already linked to that Doc\n"},
      {{"notes.md", "--create"},
       "cannot link: notes.md is already linked to 📄 \"Old notes\" (" + EditURL("old") +
           ") — to link it to another Doc instead, add --force; to stop syncing it, run: skrib remove notes.md\n"},
      {{"other.md", "--doc", "old"},
       "cannot link: that Doc is already linked to " + notes + " — to sync it with this file too, add --force\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = Add(c.args);
    EXPECT_EQ(1, r.exit_status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(c.err, r.err);
  }
  EXPECT_EQ(1u, Syncs().size());
  EXPECT_EQ(2u, Documents().size());  // --create made nothing

  auto r = Add({"notes.md", "--doc", "new", "--force"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ(Linked("notes.md", "New notes") +
                "  replaced its link to 📄 \"Old notes\": that Doc stays in your Drive and no longer syncs with "
                "notes.md\n" +
                kHint,
            r.out);
  EXPECT_EQ("new", SyncOf(notes)["google_doc_id"]);
  EXPECT_FALSE(Exists(snapshot)) << "the old Doc's base would be merged against the new Doc";
  auto list = pc_.Skrib({"list", "--json"});
  ASSERT_EQ(0, list.exit_status) << list.err;
  const json pairs = json::parse(list.out)["pairs"];
  ASSERT_EQ(1u, pairs.size());
  EXPECT_EQ("new", pairs[0]["doc_id"]);

  r = Add({"other.md", "--doc", "new", "--force"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ(Linked("other.md", "New notes") + kHint, r.out);
}

// Linking never changes either side, but it says what the first sync will
// do: nothing is synced from a side the dialect cannot carry, and when both
// sides hold different text the Doc's replaces the file's after a backup.
TEST_F(AddTest, SaysWhatTheFirstSyncWillDo) {
  struct Case {
    std::string name;
    std::string file;
    std::string docText;  // plain paragraphs
    std::string out;      // after the linked line, before the hint
    std::string err;
  } cases[] = {
      {"both hold text", "# Mine\n", "Theirs", "  both sides hold text: the first sync keeps the Doc's and replaces "
                                               "both.md with it, saving both.md to both.md.bak first; see the difference with: "
                                               "skrib diff both.md\n", ""},
      {"same text", "Same\n", "Same", "", ""},
      {"empty file", "", "Theirs", "", ""},
      {"empty Doc", "# Mine\n", "", "", ""},
      {"outside the dialect", "- a \xff task\n", "Theirs", "",
       "⚠ outside.md cannot sync yet: invalid UTF-8 (file line 1 («- a \uFFFD task»)) is outside the Markdown that skrib syncs — rewrite or "
       "remove it; skrib help dialect lists what syncs\n"
       "  until then the pair shows as unsupported and neither side is changed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "both hold text" -> both.md
    const std::string file = c.name.substr(0, c.name.find(' ')) + (c.name == "empty Doc" ? "-doc" : "") + ".md";
    WriteInPlace(pc_.path(file), c.file);
    const std::string docID = emu_.CreateDoc(c.docText);
    const std::string title = DocumentOf(docID)["title"];
    auto r = Add({file, "--doc", docID});
    EXPECT_EQ(0, r.exit_status) << r.err;
    EXPECT_EQ(Linked(file, title) + c.out + kHint, r.out);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(c.file, ReadAll(pc_.path(file)));
    EXPECT_FALSE(SyncOf(pc_.path(file)).is_null());
  }
  EXPECT_TRUE(emu_.Calls("docs.batchUpdate").empty());
}

// Only a regular file can be a linked Markdown file, and never one of
// skrib's own: nothing is created or registered for the others.
TEST_F(AddTest, OnlyARegularFileOutsideSkribsFoldersCanBeLinked) {
  mkdir(pc_.path("folder").c_str(), 0755);
  mkdir((pc_.xdg() + "/skrib").c_str(), 0700);
  WriteInPlace(pc_.xdg() + "/skrib/notes.md", "");
  ASSERT_EQ(0, symlink(pc_.credentials().c_str(), pc_.path("creds.md").c_str()));
  const std::string inConfig = "\" is inside skrib's own folder " + pc_.config() + "/skrib\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"folder", "\"" + pc_.path("folder") + "\" is not a regular file\n"},
      {".", "\"" + pc_.files() + "\" is not a regular file\n"},
      {"./folder/../folder/", "\"" + pc_.path("folder") + "\" is not a regular file\n"},
      {pc_.credentials(), "\"" + pc_.credentials() + inConfig},
      {"creds.md", "\"" + pc_.path("creds.md") + inConfig},
      {pc_.xdg() + "/skrib/notes.md",
       "\"" + pc_.xdg() + "/skrib/notes.md\" is inside skrib's own folder " + pc_.xdg() + "/skrib\n"},
  };
  for (const auto& [arg, err] : cases) {
    SCOPED_TRACE(arg);
    auto r = Add({arg, "--create"});
    EXPECT_EQ(1, r.exit_status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("cannot link: " + err, r.err);
  }
  EXPECT_TRUE(Syncs().empty());
  EXPECT_TRUE(Documents().empty());
}

TEST_F(AddTest, AMissingFileIsRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing.md", pc_.path("missing.md")},
      {"../notes/./missing.md", pc_.path("missing.md")},
      {"/nonexistent/x.md", "/nonexistent/x.md"},
  };
  for (const auto& [arg, path] : cases) {
    SCOPED_TRACE(arg);
    auto r = Add({arg, "--create"});
    EXPECT_EQ(1, r.exit_status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("file not found: " + path + "\n", r.err);
  }
  EXPECT_TRUE(Syncs().empty());
  EXPECT_TRUE(Documents().empty());
}

TEST_F(AddTest, CreateTitlesTheDocAfterTheFile) {
  struct Case {
    std::string file;
    std::vector<std::string> flags;
    std::string shown;  // the title as the created line quotes it
    std::string title;  // as the Doc has it; the service names an untitled Doc itself
  } cases[] = {
      {"notes.md", {"--create"}, "\"notes\"", "notes"},
      {"notes.old.md", {"--create"}, "\"notes.old\"", "notes.old"},
      {"README", {"--create"}, "\"README\"", "README"},
      {".md", {"--create"}, "\"\"", "Untitled document"},
      {"x.md", {"--title", "Say \"hi\"\tnow", "--create"}, "\"Say \\\"hi\\\"\\tnow\"", "Say \"hi\"\tnow"},
      {"y.md", {"--create", "--title=Plan ✓"}, "\"Plan ✓\"", "Plan ✓"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = File(c.file);
    std::vector<std::string> args = {c.file};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = Add(args);
    EXPECT_EQ(0, r.exit_status) << r.err;
    json sync = SyncOf(path);
    const std::string id = sync["google_doc_id"];
    EXPECT_EQ(c.title, DocumentOf(id)["title"]);
    EXPECT_EQ("✓ created 📄 " + c.shown + " → " + EditURL(id) + "\n✓ linked " + c.file + " → 📄 " +
                  (c.shown == "\"\"" ? "\"" + id + "\"" : c.shown) + "\n" + kHint,
              r.out);
    EXPECT_EQ(EditURL(id), sync["doc_url"]);
  }
}

TEST_F(AddTest, PickThroughTheBrowser) {
  pc_.FollowingBrowser();
  const std::string named = emu_.Call("POST", "/emulator/documents", json{{"title", "Weekly plan"}})["documentId"];
  const std::string untitled = emu_.Call("POST", "/emulator/documents", json{{"title", ""}})["documentId"];
  const std::string path = File("notes.md");
  struct Case {
    std::string pickDoc;
    std::string file;
    std::string shown;
  } cases[] = {
      {named, "plan.md", "\"Weekly plan\""},
      {untitled, "other.md", "\"" + untitled + "\""},  // no name: its ID
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pickDoc);
    emu_.Call("POST", "/emulator/settings", json{{"pickDoc", c.pickDoc}});
    const std::string picked = File(c.file);
    auto r = Add({"--pick", c.file});
    EXPECT_EQ(0, r.exit_status) << r.err;
    const std::string intro = "Opened your browser to choose a Google Doc. If it didn't open, visit:\n  " +
                              emu_.base() + "/pick?cb=http%3A%2F%2F127.0.0.1%3A";
    EXPECT_TRUE(r.out.starts_with(intro)) << r.out;
    EXPECT_TRUE(r.out.ends_with("%2Fpicked\n✓ selected 📄 " + c.shown + "\n✓ linked " + c.file + " → 📄 " +
                                c.shown + "\n" + kHint))
        << r.out;
    EXPECT_EQ(c.pickDoc, SyncOf(picked)["google_doc_id"]);
    EXPECT_EQ(EditURL(c.pickDoc), SyncOf(picked)["doc_url"]);
  }

  // A pick that fails registers nothing new.
  const size_t registered = Syncs().size();
  struct Failure {
    std::string name;
    json settings;
    std::function<void(Computer&)> browser;
    std::string err;
  } failures[] = {
      {"gone", json{{"pickDoc", "nope"}}, [](Computer&) {}, "pick failed: picker: document nope not found\n"},
      {"cancelled", json{{"autoApprove", false}}, [](Computer& pc) { pc.CancellingBrowser(); },
       "pick failed: picker: picker cancelled\n"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    emu_.Call("POST", "/emulator/settings", f.settings);
    f.browser(pc_);
    auto r = Add({"--pick", "notes.md"});
    EXPECT_EQ(1, r.exit_status);
    EXPECT_EQ(f.err, r.err);
    EXPECT_EQ(std::string::npos, r.out.find("✓")) << r.out;
    EXPECT_EQ(registered, Syncs().size());
    EXPECT_TRUE(SyncOf(path).is_null());
  }
}

TEST_F(AddTest, TheAPIFlagOverridesTheStoredBaseForThisCommandOnly) {
  SignIn(pc_, "http://127.0.0.1:9");
  const std::string before = ReadAll(pc_.credentials());
  const std::string path = File("notes.md");
  auto r = Add({"notes.md", "--create", "--api", emu_.base() + "/"});
  ASSERT_EQ(0, r.exit_status) << r.err;
  EXPECT_FALSE(SyncOf(path).is_null());
  EXPECT_EQ(before, ReadAll(pc_.credentials()));
}

TEST_F(AddTest, FailuresAfterTheChecks) {
  const std::string path = File("notes.md");

  emu_.Fault(json{{"route", "docs.create"}, {"status", 500}});
  auto r = Add({"notes.md", "--create"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("create doc failed: Google Docs is failing (500 Internal Server Error) — try again later\n", r.err);
  EXPECT_TRUE(Documents().empty());

  // The registration fails after the Doc was made: the Doc stays.
  // As many refusals as the call's own tries.
  emu_.Fault(json{{"route", "api.createSync"}, {"status", 500}, {"count", 3}});
  r = Add({"notes.md", "--create"});
  EXPECT_EQ(1, r.exit_status);
  ASSERT_EQ(1u, Documents().size());
  EXPECT_EQ("✓ created 📄 \"notes\" → " + EditURL(Documents()[0]["documentId"]) + "\n", r.out);
  EXPECT_EQ("add failed: the skrib backend is failing (500 Internal Server Error) — try again later\n", r.err);

  // The raw detail only when asked for.
  emu_.Fault(json{{"route", "api.createSync"}, {"status", 500}, {"count", 3}});
  r = Add({"notes.md", "--create", "--verbose"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_TRUE(r.err.starts_with("add failed: the skrib backend is failing (500 Internal Server Error) — try again "
                                "later\n  detail: create sync failed: 500 Internal Server Error: "))
      << r.err;

  emu_.Call("POST", "/emulator/devices/laptop/revoke");
  r = Add({"notes.md", "--doc", "abc"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("cannot link: sign-in revoked — run: skrib login\n", r.err);
  EXPECT_TRUE(Syncs().empty());
}

// A running background service reads its pairs only at start, so `add`
// restarts it; otherwise it tells the user how to start syncing.
TEST_F(AddTest, RestartsARunningService) {
  struct Case {
    std::string name;
    std::function<void(Computer&)> setup;
    std::string last;  // the line after the linked line
    std::string restartCalls;
  } cases[] = {
      {"installed and running", [](Computer&) {}, kRestarted,
       "--user\nstop\nskrib.service\n--\n--user\nstart\nskrib.service\n--\n"},
      {"installed, stopped", [](Computer& pc) { pc.ServiceRunning(false); }, kHint, ""},
      {"not installed", [](Computer& pc) { pc.Skrib({"uninstall"}); }, kHint, ""},
      {"restart fails", [](Computer& pc) { pc.StartFails(); }, kHint,
       "--user\nstop\nskrib.service\n--\n--user\nstart\nskrib.service\n--\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Computer pc;
    SignIn(pc);
    auto installed = pc.Skrib({"install"});
    ASSERT_EQ(0, installed.exit_status) << installed.err;
    c.setup(pc);
    pc.ClearToolCalls();
    WriteInPlace(pc.path("notes.md"), "");
    if (Documents().empty()) emu_.CreateDocJSON(json{{"documentId", "abc"}, {"title", "Plan"}, {"text", ""}});
    auto r = Add({"notes.md", "--doc", "abc"}, pc);
    EXPECT_EQ(0, r.exit_status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(Linked("notes.md", "Plan") + c.last, r.out);
    EXPECT_EQ("--user\nshow\nskrib.service\n--property=ActiveState,MainPID\n--\n" + c.restartCalls, pc.ToolCalls());
  }
}

}  // namespace
}  // namespace skrib::e2e
