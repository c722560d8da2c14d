/*
 * Checks the wording that users see about syncing. tellOutcome turns a sync outcome, the error
 * behind it and two facts about the file into a kind of news and a plain sentence, and shellWord
 * quotes a path for use in a suggested command. Both are checked through tables of exact texts, so
 * a change of wording has to be made here as well.
 */
#include "skrib/daemon_words.h"

#include <gtest/gtest.h>

#include "api/api.h"
#include "platform/http_retry.h"

namespace skrib::cli {
namespace {

using syncengine::Change;
using syncengine::Outcome;
using Kind = pairNews::Kind;

TEST(TellOutcomeTest, SaysWhatHappenedInPlainWords) {
  const std::string path = "/home/ann/notes/a.md";
  const Error notFound("GET http://127.0.0.1:8080/v1/documents/nope?includeTabsContent=true: 404 Not Found: "
                       "{\"error\":{\"code\":404}}");
  // The time changes with each run, so input and expected text both pass it through ClockText
  // instead of spelling out a clock time.
  const auto at = std::chrono::system_clock::now() + std::chrono::minutes(1);
  const Error rateLimited =
      platform::RetryLater("Google is rate-limiting this account; will retry at " + platform::ClockText(at), at);
  struct Case {
    const char* name;
    Outcome outcome;
    // The error behind the outcome, if one is known. It shapes the text only when it belongs to
    // the detail: "doc fetch: " plus the not-found message gives the advice about sharing, but the
    // same cause beside "state save: disk full" is ignored and the detail is shown.
    std::optional<Error> cause;
    // fileGone turns an error into the advice to restore or remove the file. wasProblem matters
    // when nothing changed: the outcome is quiet normally, but "back in sync" after a problem.
    bool fileGone, wasProblem;
    Kind kind;
    std::string text;
  };
  // For a finished sync, a non-empty detail follows the sentence after a dash. For an unsupported
  // block, the "Unsupported: " prefix is dropped so the word is not said twice, and the advice on
  // rewriting appears only when the detail names a file line.
  const std::vector<Case> cases = {
      {"in step", {"synced", "", Change::kNone}, {}, false, false, Kind::kQuiet, ""},
      {"in step after a problem", {"synced", "", Change::kNone}, {}, false, true, Kind::kDone, "back in sync"},
      {"push", {"synced", "", Change::kPushed}, {}, false, false, Kind::kDone, "pushed to the Doc"},
      {"pull", {"synced", "", Change::kPulled}, {}, false, true, Kind::kDone, "pulled from the Doc"},
      {"merge", {"synced", "", Change::kMerged}, {}, false, false, Kind::kDone, "merged edits from both sides"},
      {"pull that put link titles aside",
       {"synced", "the Doc changed 1 titled link(s); the title(s) are kept in a.md.bak", Change::kPulled}, {}, false,
       false, Kind::kDone, "pulled from the Doc — the Doc changed 1 titled link(s); the title(s) are kept in a.md.bak"},
      {"clash",
       {"clash_resolved", "Doc won conflicting block(s); local file backed up to a.md.bak", Change::kMerged},
       {}, false, false, Kind::kDone,
       "merged edits from both sides — Doc won conflicting block(s); local file backed up to a.md.bak"},
      {"refusal says its word once",
       {"unsupported", "Unsupported: horizontal rule (file line 3)"}, {}, false, false, Kind::kProblem,
       "horizontal rule (file line 3) is outside the Markdown that skrib syncs — rewrite or remove it; skrib help "
       "dialect lists what syncs"},
      {"a refusal without its place", {"unsupported", "Unsupported: a lone carriage return"}, {}, false, false,
       Kind::kProblem, "unsupported — a lone carriage return"},
      {"file gone",
       {"error", "file missing: open /home/ann/notes/a.md: No such file or directory"}, {}, true, false,
       Kind::kProblem,
       "the file is gone — restore it to sync it again, or stop syncing it: skrib remove /home/ann/notes/a.md"},
      {"Doc not found", {"error", "doc fetch: " + notFound.message()}, notFound, false, false, Kind::kProblem,
       "the Doc was not found, or it is not shared with this Google account — check the Doc's address, or share the "
       "Doc with this account"},
      {"rate-limited", {"error", "doc fetch: " + rateLimited.message()}, rateLimited, false, false, Kind::kProblem,
       "Google is rate-limiting this account; retrying at " + platform::ClockText(at)},
      {"the error that ended it, not an earlier one", {"error", "state save: disk full"}, notFound, false, false,
       Kind::kProblem, "error — state save: disk full"},
      {"sign-in revoked", {"error", "doc fetch: vend failed: 401 Unauthorized"}, Error("vend failed: 401 Unauthorized"),
       false, false, Kind::kProblem, "sign-in revoked — run: skrib login"},
      {"read-only", {"error", "this Doc is read-only for you; ask for edit access"}, {}, false, false, Kind::kProblem,
       "this Google account may only view or comment on the Doc — ask the Doc's owner for edit access"},
      {"server trouble without its transport log",
       {"error", "POST http://127.0.0.1:1/v1/documents/d:batchUpdate: 500 Internal Server Error: {\"error\":{}}"},
       Error("POST http://127.0.0.1:1/v1/documents/d:batchUpdate: 500 Internal Server Error: {\"error\":{}}"), false,
       false, Kind::kProblem, "Google Docs is failing (500 Internal Server Error) — try again later"},
      {"other errors as they are", {"error", "state save: disk full"}, {}, false, false, Kind::kProblem,
       "error — state save: disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pairNews news = tellOutcome(c.outcome, path, c.cause, c.fileGone, c.wasProblem);
    EXPECT_EQ(c.kind, news.kind);
    EXPECT_EQ(c.text, news.text);
    if (c.kind == Kind::kProblem) {
      // The sentence may leave out the request address and the response body, as in the 500 case,
      // so raw has to keep the complete detail.
      EXPECT_EQ(c.outcome.detail, news.raw);
    }
  }
}

TEST(ShellWordTest, PastesBackAsTheSamePath) {
  struct Case {
    std::string path, want;
  };
  // Plain paths stay bare. Single quotes keep $(reboot) from being run by a shell. An apostrophe
  // closes the quotes, is written as \' and opens them again, so it's becomes 'it'\''s'. A newline
  // switches to double quotes with \n written as two characters, which keeps the word on one line.
  const std::vector<Case> cases = {
      {"/home/ann/notes/a.md", "/home/ann/notes/a.md"},
      {"/home/ann/my notes/a.md", "'/home/ann/my notes/a.md'"},
      {"/tmp/it's.md", "'/tmp/it'\\''s.md'"},
      {"/tmp/$(reboot).md", "'/tmp/$(reboot).md'"},
      {"/tmp/a\nb.md", "\"/tmp/a\\nb.md\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, shellWord(c.path)) << c.path;
}

}  // namespace
}  // namespace skrib::cli
