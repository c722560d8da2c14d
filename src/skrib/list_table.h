// How `skrib list` shows the linked pairs: an aligned table for people, JSON
// for scripts.
#pragma once

#include <string>
#include <vector>

namespace skrib::cli {

struct listedPair {
  std::string syncID{};
  std::string file{};      // absolute path
  std::string docID{};
  std::string docTitle{};  // empty when not known
  std::string docURL{};
  std::string status{};    // the backend's status word; empty when it could not be asked
  std::string detail{};    // as the backend holds it
  std::string lastSync{};  // RFC 3339 UTC from this computer's snapshot; empty when never synced
};

// One row per pair under the heading FILE, DOC, STATUS, LAST SYNC, with the
// Doc's address and, when there is one, the detail in plain words on the
// lines below it. The file is shown with `home` as "~"; times are local;
// an unknown status reads "unknown" and a pair never synced "never".
std::string pairsTable(const std::vector<listedPair>& pairs, const std::string& home);

// {"pairs": [{"sync_id", "file", "doc_id", "doc_title", "doc_url", "status",
// "detail", "detail_raw", "last_sync"}, ...]} with the values as they are
// (status and last_sync null when unknown) but "detail" in plain words, as
// the table shows it, and "detail_raw" as the backend holds it, and "status_unavailable" with the reason
// when the backend could not be asked.
std::string pairsJSON(const std::vector<listedPair>& pairs, const std::string& statusUnavailable);

}  // namespace skrib::cli
