// `skrib list`: the pairs this computer linked, with what the dashboard
// knows of each. The links are this computer's own record, so the list is
// whole even when the backend cannot be asked; only the status is then
// unknown, and the list says why.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "api/api.h"
#include "base/context.h"
#include "base/flags.h"
#include "google/client.h"
#include "skrib/command_flags.h"
#include "skrib/commands.h"
#include "skrib/forget_pair.h"
#include "skrib/list_table.h"
#include "skrib/must_creds.h"
#include "skrib/output.h"
#include "skrib/plain_errors.h"
#include "state/state.h"

namespace skrib::cli {

namespace {

// A list is a glance: it does not wait long for a slow backend.
constexpr std::chrono::seconds kStatusWait{20};

// The backend's view of each pair by sync ID, or why there is none.
struct statuses {
  std::map<std::string, api::Sync> byID;
  std::optional<Error> unavailable;
};

statuses askBackend() {
  statuses out;
  auto creds = signedInCreds();
  if (!creds) {
    out.unavailable = creds.error();
    return out;
  }
  auto [ctx, cancel] = WithTimeout(Context::Background(), kStatusWait);
  auto listed = api::ListSyncs(ctx, creds->APIBase, creds->DeviceToken);
  cancel();
  if (!listed) {
    out.unavailable = listed.error();
    return out;
  }
  for (const api::Sync& s : listed->Syncs) out.byID.emplace(s.ID, s);
  return out;
}

listedPair rowOf(const state::Link& link, const statuses& known) {
  listedPair row{.syncID = link.SyncID,
                 .file = link.LocalPath,
                 .docID = link.DocID,
                 .docTitle = link.DocTitle,
                 .docURL = google::DocEditURL(link.DocID)};
  if (auto snap = state::Load(link.SyncID); snap && *snap) row.lastSync = (*snap)->SyncedAt;
  if (known.unavailable) return row;
  auto it = known.byID.find(link.SyncID);
  if (it == known.byID.end()) {
    row.status = "unlisted";
    row.detail = "the backend no longer lists this pair";
    return row;
  }
  row.status = it->second.Status;
  row.detail = it->second.StatusDetail;
  if (!it->second.DocURL.empty() && it->second.GoogleDocID == link.DocID) row.docURL = it->second.DocURL;
  return row;
}

// A pair removed on this computer, for `list --all`: the backend still
// lists it, paused, but nothing here syncs it.
listedPair removedRow(const state::Link& link) {
  return {.syncID = link.SyncID,
          .file = link.LocalPath,
          .docID = link.DocID,
          .docTitle = link.DocTitle,
          .docURL = google::DocEditURL(link.DocID),
          .status = std::string(kRemovedStatus),
          .detail = std::string(kUnlinkedDetail)};
}

}  // namespace

int cmdList(const Args& args) {
  FlagSet flags("list");
  const bool* asJSON = flags.Bool("json", false, "print the pairs as JSON, for scripts");
  const bool* verbose = flags.Bool("verbose", false, "show the full error when the status cannot be had");
  const bool* all = flags.Bool("all", false, "also list the pairs removed on this computer");
  if (auto exit = parseFlags(flags, args)) return *exit;

  auto links = state::LoadLinks();
  if (!links) return fail("list failed", links.error());
  const statuses known = links->empty() ? statuses{} : askBackend();
  // By file, as a person looks for one; the records come in sync-ID order.
  std::sort(links->begin(), links->end(),
            [](const state::Link& a, const state::Link& b) { return a.LocalPath < b.LocalPath; });
  std::vector<listedPair> rows;
  for (const state::Link& link : *links) rows.push_back(rowOf(link, known));
  if (*all) {
    auto removed = state::LoadRemoved();
    if (!removed) return fail("list failed", removed.error());
    std::set<std::string> linked;
    for (const state::Link& link : *links) linked.insert(link.SyncID);
    std::sort(removed->begin(), removed->end(),
              [](const state::Link& a, const state::Link& b) { return a.LocalPath < b.LocalPath; });
    for (const state::Link& link : *removed) {
      if (!linked.contains(link.SyncID)) rows.push_back(removedRow(link));
    }
  }

  const std::optional<plainError> why =
      known.unavailable ? std::optional<plainError>(explain(*known.unavailable)) : std::nullopt;
  if (*asJSON) {
    std::cout << pairsJSON(rows, why ? why->text() : "") << std::endl;
  } else if (rows.empty()) {
    std::cout << "nothing is linked on this computer" << std::endl;
    hint("link a file with: skrib add <file.md> --doc <docId|url>   (or --create, or --pick)");
  } else {
    std::cout << pairsTable(rows, std::getenv("HOME") ? std::getenv("HOME") : "") << std::flush;
  }
  if (why) {
    std::cerr << "status unknown: " << why->text() << "\n";
    if (std::string raw = rawDetail(*known.unavailable, *why); *verbose && !raw.empty()) {
      std::cerr << "  detail: " << raw << "\n";
    }
    std::cerr << std::flush;
  }
  return kExitOK;
}

}  // namespace skrib::cli
