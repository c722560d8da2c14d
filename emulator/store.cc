/*
 * Holds the emulator's state in plain containers and mirrors the lasting part of it to one JSON
 * file. Load takes no lock, so it has to run before other threads use the store; after that,
 * callers enter through With and use the helpers while the mutex is held. SignIn, VendAccessToken
 * and CreateDoc call Persist, which rewrites the whole file from StateJson, while RecordChange
 * leaves saving to its caller. Settings, calls, faults, recent request times and the changes list
 * are not written, so they do not survive a restart.
 */
#include "emulator/store.h"

#include <openssl/evp.h>

#include <ctime>
#include <iostream>

#include "base/atomic_file.h"
#include "emulator/doc_json.h"

namespace skrib::emulator {

std::string NowRfc3339() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

int64_t NowUnix() { return static_cast<int64_t>(std::time(nullptr)); }

// Each byte gives two digits, high half first: 0x2f becomes "2f". The 32 bytes of SHA-256 make 64
// characters.
std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

Store::Store(Settings s, std::unique_ptr<IdSource> ids, std::string state_path)
    : settings(std::move(s)), ids_(std::move(ids)), state_path_(std::move(state_path)) {}

Document* Store::FindDoc(const std::string& id) {
  auto it = docs.find(id);
  return it == docs.end() ? nullptr : &it->second;
}

// The pointer is into a vector, so adding a device, as SignIn may, can invalidate it; a Document
// pointer into the docs map has no such limit.
Device* Store::FindDevice(const std::string& id) {
  for (Device& d : devices) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

// Hashes the presented token and compares digests, since the clear text is not stored. Only the
// token's own revoked flag is tested, so the Device returned may itself be marked revoked.
Device* Store::DeviceForToken(const std::string& token) {
  if (token.empty()) return nullptr;
  std::string digest = Sha256Hex(token);
  for (const DeviceToken& t : device_tokens) {
    if (t.digest == digest && !t.revoked) return FindDevice(t.device_id);
  }
  return nullptr;
}

// Signing in again keeps the device's entry and clears its revoked flag, while a fresh token is
// added beside the earlier ones, whose own flags do not change. The return value is the one chance
// to read the token, as only its digest is kept.
std::string Store::SignIn(const std::string& device_id, const std::string& label) {
  Device* d = FindDevice(device_id);
  if (!d) {
    Device fresh;
    fresh.id = device_id;
    devices.push_back(std::move(fresh));
    d = &devices.back();
  }
  d->label = label;
  d->revoked = false;
  d->signed_in_at = NowRfc3339();
  std::string token = RandomHex(32);
  device_tokens.push_back(DeviceToken{Sha256Hex(token), device_id, false});
  Persist();
  return token;
}

std::string Store::VendAccessToken() {
  std::string token = "ya29." + RandomHex(32);
  int64_t now = NowUnix();
  // Expired tokens are swept here, with the same boundary as FindAccessToken: one vended at second
  // 1000 with a lifetime of 3600 is valid through 4599 and expired at 4600.
  std::erase_if(access_tokens, [&](const AccessToken& t) { return t.expires_unix <= now; });
  // The current drive_scope is copied in, so a later settings change leaves this token's scope
  // alone.
  access_tokens.push_back(AccessToken{Sha256Hex(token), now + settings.token_lifetime, settings.drive_scope});
  Persist();
  return token;
}

bool Store::AccessTokenValid(const std::string& token) { return FindAccessToken(token) != nullptr; }

const AccessToken* Store::FindAccessToken(const std::string& token) {
  if (token.empty()) return nullptr;
  std::string digest = Sha256Hex(token);
  int64_t now = NowUnix();
  for (const AccessToken& t : access_tokens) {
    if (t.digest == digest) return now < t.expires_unix ? &t : nullptr;
  }
  return nullptr;
}

// Keeps one entry per file, moved to the end with a new number: if change_seq is 4, a file listed
// as 2 loses that entry and gets 5. The app_opened flag is carried over from the old entry, since
// a removed Doc may no longer be in docs to ask; the loop therefore has to run before the erase.
void Store::RecordChange(const std::string& file_id, bool removed) {
  const Document* doc = FindDoc(file_id);
  bool app_opened = doc ? doc->app_opened : false;
  for (const ChangeRecord& c : changes) {
    if (c.file_id == file_id) app_opened = app_opened || c.app_opened;
  }
  std::erase_if(changes, [&](const ChangeRecord& c) { return c.file_id == file_id; });
  changes.push_back(ChangeRecord{++change_seq, file_id, NowRfc3339(), removed, app_opened});
}

Modes Store::ModesFor(const Document& doc) const {
  Modes m = settings.modes;
  if (doc.insert_style) m.insert_style = *doc.insert_style;
  if (doc.merge_style) m.merge_style = *doc.merge_style;
  return m;
}

// The caller sets the ID; a Doc already stored under it is overwritten. The reference returned
// points into the map.
Document& Store::CreateDoc(Document doc) {
  doc.created_seq = ++doc_seq_;
  std::string id = doc.id;
  Document& stored = docs[id] = std::move(doc);
  Persist();
  return stored;
}

std::string Store::StateJson() const {
  Json j = {{"version", 1}};
  Json documents = Json::array();
  std::vector<const Document*> ordered;
  for (const auto& [id, doc] : docs) ordered.push_back(&doc);
  // The map is ordered by ID, but LoadJson numbers Docs in file order, so they are written oldest
  // first to keep their creation order. Numbers 2, 5 and 9 come back as 1, 2 and 3.
  std::sort(ordered.begin(), ordered.end(),
            [](const Document* a, const Document* b) { return a->created_seq < b->created_seq; });
  for (const Document* doc : ordered) {
    RenderOptions every_tab;
    every_tab.tabs = true;
    Json d = {{"document", RenderDocument(*doc, every_tab)}};
    if (doc->access != Access::kWriter) d["access"] = AccessName(doc->access);
    if (doc->insert_style) d["insertStyle"] = ModeName(*doc->insert_style);
    if (doc->merge_style) d["mergeStyle"] = ModeName(*doc->merge_style);
    if (doc->app_opened) d["appOpened"] = true;
    documents.push_back(std::move(d));
  }
  j["documents"] = documents;
  j["devices"] = Json::array();
  for (const Device& d : devices) {
    j["devices"].push_back({{"id", d.id}, {"label", d.label}, {"online", d.online}, {"revoked", d.revoked},
                            {"signed_in_at", d.signed_in_at}, {"last_seen", d.last_seen}});
  }
  j["device_tokens"] = Json::array();
  for (const DeviceToken& t : device_tokens) {
    j["device_tokens"].push_back({{"sha256", t.digest}, {"device_id", t.device_id}, {"revoked", t.revoked}});
  }
  j["access_tokens"] = Json::array();
  for (const AccessToken& t : access_tokens) {
    j["access_tokens"].push_back({{"sha256", t.digest}, {"expires_unix", t.expires_unix}, {"drive_scope", t.drive_scope}});
  }
  j["syncs"] = Json::array();
  for (const SyncRecord& s : syncs) {
    j["syncs"].push_back({{"id", s.id}, {"device_id", s.device_id}, {"local_path", s.local_path},
                          {"google_doc_id", s.google_doc_id}, {"doc_url", s.doc_url}, {"status", s.status},
                          {"status_detail", s.status_detail}, {"last_synced_at", s.last_synced_at},
                          {"updated_at", s.updated_at}});
  }
  // The feed's log is not kept: tokens from before a restart are rejected
  // and recovered from, as a client must when Drive rejects one.
  j["change_seq"] = change_seq;
  j["reports"] = Json::array();
  for (const Report& r : reports) {
    j["reports"].push_back({{"seq", r.seq}, {"at", r.at}, {"device_id", r.device_id}, {"kind", r.kind},
                            {"sync_id", r.sync_id}, {"status", r.status}, {"detail", r.detail},
                            {"last_synced_at", r.last_synced_at}});
  }
  return j.dump(2);
}

void Store::Persist() {
  if (state_path_.empty()) return;
  // A failed save is reported on standard error and goes no further: the change stays in memory,
  // and the next Persist writes everything again.
  if (auto ok = WriteFileAtomic(state_path_, StateJson()); !ok) {
    std::cerr << "skrib-emulator: could not save state: " << ok.error().message() << std::endl;
  }
}

Result<void> Store::Load() {
  if (state_path_.empty()) return Ok();
  auto data = ReadFile(state_path_);
  if (!data) {
    if (IsNotExist(data.error())) return Ok();
    return Fail(data.error());
  }
  Json j = Json::parse(*data, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail("state file " + state_path_ + ": not a JSON object");
  try {
    return LoadJson(j);
  } catch (const Json::exception& e) {
    return Fail("state file " + state_path_ + ": " + e.what());
  }
}

Result<void> Store::LoadJson(const Json& j) {
  // A missing key reads as "", while one of another type throws, which Load turns into an error.
  // The contains test must come first: operator[] on a const object requires the key to exist.
  auto str = [](const Json& o, const char* k) { return o.contains(k) ? o[k].get<std::string>() : std::string(); };
  for (const Json& d : j.value("documents", Json::array())) {
    auto doc = ParseDocument(d.at("document"));
    if (!doc) return Fail("state file " + state_path_ + ": " + doc.error().message());
    const Json& src = d.at("document");
    doc->id = str(src, "documentId");
    doc->title = str(src, "title");
    doc->revision = str(src, "revisionId");
    if (d.contains("insertStyle")) doc->insert_style = ParseInsertStyleMode(d["insertStyle"].get<std::string>());
    if (d.contains("mergeStyle")) doc->merge_style = ParseMergeStyleMode(d["mergeStyle"].get<std::string>());
    doc->app_opened = d.value("appOpened", false);
    if (d.contains("access")) doc->access = ParseAccess(d["access"].get<std::string>()).value_or(Access::kReader);
    doc->created_seq = ++doc_seq_;
    docs[doc->id] = std::move(*doc);
  }
  for (const Json& d : j.value("devices", Json::array())) {
    devices.push_back(Device{str(d, "id"), str(d, "label"), d.value("online", false), d.value("revoked", false),
                             str(d, "signed_in_at"), str(d, "last_seen")});
  }
  for (const Json& t : j.value("device_tokens", Json::array())) {
    device_tokens.push_back(DeviceToken{str(t, "sha256"), str(t, "device_id"), t.value("revoked", false)});
  }
  for (const Json& t : j.value("access_tokens", Json::array())) {
    access_tokens.push_back(AccessToken{str(t, "sha256"), t.value("expires_unix", int64_t{0}), str(t, "drive_scope")});
  }
  for (const Json& s : j.value("syncs", Json::array())) {
    syncs.push_back(SyncRecord{str(s, "id"), str(s, "device_id"), str(s, "local_path"), str(s, "google_doc_id"),
                               str(s, "doc_url"), str(s, "status"), str(s, "status_detail"),
                               str(s, "last_synced_at"), str(s, "updated_at")});
  }
  change_seq = j.value("change_seq", int64_t{0});
  // With a saved change_seq of 7, the next change is 8 and tokens below 8 are rejected, because
  // the changes up to 7 were not saved.
  first_token = change_seq + 1;
  for (const Json& r : j.value("reports", Json::array())) {
    Report rep{r.value("seq", int64_t{0}), str(r, "at"), str(r, "device_id"), str(r, "kind"), str(r, "sync_id"),
               str(r, "status"), str(r, "detail"), str(r, "last_synced_at")};
    // NextSeq must go on above the highest number already in a report, whatever order the file
    // lists them in.
    seq_ = std::max(seq_, rep.seq);
    reports.push_back(std::move(rep));
  }
  return Ok();
}

}  // namespace skrib::emulator
