#include "skrib/list_table.h"

#include <time.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "skrib/plain_errors.h"

namespace skrib::cli {

namespace {

// Columns are counted in characters, not bytes: titles and paths are often
// not ASCII.
size_t width(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    DecodedRune r = DecodeRune(s);
    s.remove_prefix(std::max<size_t>(1, r.size));
    ++n;
  }
  return n;
}

std::string padded(const std::string& s, size_t to) {
  size_t w = width(s);
  return w >= to ? s : s + std::string(to - w, ' ');
}

std::string shownPath(const std::string& path, const std::string& home) {
  if (home.empty() || home == "/") return path;
  if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/') {
    // Appended rather than "~" + substr, which g++ 12 at -O2 warns about
    // (a false -Wrestrict).
    std::string shown = "~";
    shown.append(path, home.size());
    return shown;
  }
  return path;
}

// "2025-03-01T14:05:09Z" as the local "2025-03-01 15:05"; a time that does
// not read as one is shown as it stands.
std::string localTime(const std::string& rfc3339) {
  if (rfc3339.empty()) return "never";
  tm utc{};
  const char* end = strptime(rfc3339.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  if (end == nullptr || *end != '\0') return rfc3339;
  time_t t = timegm(&utc);
  tm local{};
  localtime_r(&t, &local);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
  return buf;
}

}  // namespace

std::string pairsTable(const std::vector<listedPair>& pairs, const std::string& home) {
  struct row {
    std::string file, doc, status, when;
  };
  std::vector<row> rows = {{"FILE", "DOC", "STATUS", "LAST SYNC"}};
  for (const listedPair& p : pairs) {
    rows.push_back({shownPath(p.file, home), Quote(p.docTitle.empty() ? p.docID : p.docTitle),
                    p.status.empty() ? "unknown" : p.status, localTime(p.lastSync)});
  }
  size_t wFile = 0, wDoc = 0, wStatus = 0;
  for (const row& r : rows) {
    wFile = std::max(wFile, width(r.file));
    wDoc = std::max(wDoc, width(r.doc));
    wStatus = std::max(wStatus, width(r.status));
  }
  std::string out;
  const std::string indent(wFile + 2, ' ');
  for (size_t i = 0; i < rows.size(); ++i) {
    const row& r = rows[i];
    out += padded(r.file, wFile + 2) + padded(r.doc, wDoc + 2) + padded(r.status, wStatus + 2) + r.when + "\n";
    if (i == 0) continue;
    const listedPair& p = pairs[i - 1];
    out += indent + p.docURL + "\n";
    if (!p.detail.empty()) out += indent + explainText(p.detail).text() + "\n";
  }
  return out;
}

std::string pairsJSON(const std::vector<listedPair>& pairs, const std::string& statusUnavailable) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  auto orNull = [](const std::string& s) { return s.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(s); };
  for (const listedPair& p : pairs) {
    list.push_back({{"sync_id", p.syncID},
                    {"file", p.file},
                    {"doc_id", p.docID},
                    {"doc_title", p.docTitle},
                    {"doc_url", p.docURL},
                    {"status", orNull(p.status)},
                    {"detail", p.detail.empty() ? std::string() : explainText(p.detail).text()},
                    {"detail_raw", p.detail},
                    {"last_sync", orNull(p.lastSync)}});
  }
  nlohmann::ordered_json out = {{"pairs", list}};
  if (!statusUnavailable.empty()) out["status_unavailable"] = statusUnavailable;
  return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace skrib::cli
