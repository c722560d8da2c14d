// `skrib sync [file.md…] [--dry-run]`: one pass over the named pairs (every
// pair linked here when none is named), then exit: a script's or a
// person's "sync now", without a daemon. With --dry-run the pass reads both
// sides and says what it would do, and writes nothing anywhere: no file,
// backup, Doc or snapshot, and no status report.
#include <sys/stat.h>

#include <cerrno>
#include <iostream>
#include <set>

#include "api/api.h"
#include "base/atomic_file.h"
#include "base/context.h"
#include "base/flags.h"
#include "base/text.h"
#include "config/config.h"
#include "skrib/cmd_add.h"
#include "skrib/command_flags.h"
#include "skrib/command_help.h"
#include "skrib/commands.h"
#include "skrib/daemon_words.h"
#include "skrib/linked_pairs.h"
#include "skrib/must_creds.h"
#include "skrib/output.h"
#include "skrib/plain_errors.h"
#include "skrib/rehearsal_words.h"
#include "skrib/run_lock.h"
#include "state/state.h"
#include "syncengine/google_docs.h"
#include "syncengine/syncengine.h"

namespace skrib::cli {

namespace {

// Tells the backend each outcome, as the daemon does.
class backendReporter : public syncengine::StatusReporter {
 public:
  backendReporter(std::string apiBase, std::string token) : apiBase_(std::move(apiBase)), token_(std::move(token)) {}
  Result<void> UpdateSyncStatus(const Context& ctx, const std::string& syncID, const std::string& status,
                                const std::string& detail, const std::string& lastSyncedAt) override {
    return api::UpdateSyncStatus(ctx, apiBase_, token_, syncID, status, detail, lastSyncedAt);
  }

 private:
  std::string apiBase_, token_;
};

bool endedInStep(const syncengine::Outcome& o) {
  return o.status == syncengine::kStatusSynced || o.status == syncengine::kStatusClashResolved;
}

// The pairs to sync: those linked here that the backend lists, narrowed to
// the named files. A named file that is not among them is said, and fails
// the command.
struct chosenPairs {
  std::vector<api::Sync> pairs;
  bool missing = false;
};

Result<chosenPairs> choose(const std::vector<api::Sync>& listed, const std::vector<std::string>& files) {
  auto links = state::LoadLinks();
  if (!links) return FailWrap("could not read this computer's links: %w", links.error());
  pairSelection selected = selectLinkedPairs(listed, *links);
  chosenPairs out;
  if (files.empty()) {
    out.pairs = std::move(selected.kept);
    return out;
  }
  std::set<std::string> seen;
  for (const std::string& file : files) {
    auto path = detail::absolutePath(file);
    if (!path) return Fail(path.error());
    if (!seen.insert(*path).second) continue;
    bool found = false;
    for (const api::Sync& pair : selected.kept) {
      if (pair.LocalPath != *path) continue;
      out.pairs.push_back(pair);
      found = true;
    }
    if (!found) {
      std::cerr << "• " << file << ": not linked on this computer — link it with: skrib add " << file << std::endl;
      out.missing = true;
    }
  }
  return out;
}

}  // namespace

int cmdSync(const Args& args) {
  FlagSet flags("sync");
  const bool* dryRun = flags.Bool("dry-run", false, "say what a pass would do, and write nothing anywhere");
  const bool* verbose = flags.Bool("verbose", false, "add the raw detail to each problem");
  describe(flags);
  if (auto parsed = flags.ParseInterspersed(args); !parsed) return flagExit(parsed.error());

  const config::Credentials creds = mustCreds();
  auto listed = api::ListSyncs(Context::Background(), creds.APIBase, creds.DeviceToken);
  if (!listed) return failPlainly("sync failed", listed.error(), *verbose);
  auto chosen = choose(listed->Syncs, flags.Args());
  if (!chosen) return fail("sync failed", chosen.error());
  if (chosen->pairs.empty() && !chosen->missing) {
    std::cout << "nothing is linked on this computer" << std::endl;
    hint("link a file with: skrib add <file.md> --doc <docId|url>   (or --create, or --pick)");
    return kExitOK;
  }

  // A pass writes the pairs' files, Docs and snapshots: never beside the
  // daemon's. A rehearsal writes nothing, so it may look while one runs.
  std::optional<runLock> lock;
  if (!*dryRun) {
    auto base = config::baseDir();
    if (!base) return fail("sync failed", base.error());
    auto taken = runLock::Take(*base + "/skrib");
    if (!taken) return fail("sync failed", taken.error());
    lock.emplace(std::move(*taken));
    syncengine::RemoveLeftovers(chosen->pairs);
  }

  auto docs = syncengine::NewGoogleDocs(creds.APIBase, creds.DeviceToken);
  backendReporter reporter(creds.APIBase, creds.DeviceToken);
  bool allInStep = !chosen->missing;
  for (const api::Sync& pair : chosen->pairs) {
    syncengine::Rehearsal rehearsal;
    syncengine::Engine engine{docs.get(), *dryRun ? nullptr : &reporter, nullptr};
    if (*dryRun) engine.Rehearse = &rehearsal;
    syncengine::Outcome o = engine.Reconcile(Context::Background(), pair);
    allInStep = allInStep && endedInStep(o);
    const std::string head = "• " + BaseOf(pair.LocalPath) + ": ";
    struct stat st;
    bool gone = !endedInStep(o) && ::stat(pair.LocalPath.c_str(), &st) != 0 && errno == ENOENT;
    pairNews news = tellOutcome(o, pair.LocalPath, std::nullopt, gone, false);
    if (news.kind == pairNews::Kind::kProblem) {
      std::cerr << head << news.text << "\n";
      if (*verbose && news.raw != news.text) std::cerr << "  detail: " << news.raw << "\n";
      std::cerr << std::flush;
    } else if (*dryRun) {
      std::cout << head << rehearsalText(rehearsal) << std::endl;
    } else {
      std::cout << head << (news.kind == pairNews::Kind::kDone ? news.text : "in sync") << std::endl;
    }
  }
  return allInStep ? kExitOK : kExitFailure;
}

}  // namespace skrib::cli
