#include "skrib/daemon_words.h"

#include "base/text.h"
#include "skrib/plain_errors.h"

namespace skrib::cli {

namespace {

using syncengine::Change;

std::string doneText(Change change) {
  switch (change) {
    case Change::kPushed: return "pushed to the Doc";
    case Change::kPulled: return "pulled from the Doc";
    case Change::kMerged: return "merged edits from both sides";
    case Change::kNone: break;
  }
  return "back in sync";
}

// The failure in the words every command uses, with its next step. The
// daemon tries again by itself, so a rate limit says when it will.
std::string problemText(const syncengine::Outcome& o, const std::string& path, const std::optional<Error>& cause,
                        bool fileGone) {
  if (fileGone) {
    return "the file is gone — restore it to sync it again, or stop syncing it: skrib remove " + shellWord(path);
  }
  // The Docs client's error keeps what the outcome's text lost (which error
  // it is), but only when it is the one that ended the reconcile.
  plainError plain = cause && o.detail.find(cause->message()) != std::string::npos ? explain(*cause)
                                                                                     : explainText(o.detail);
  if (!plain.retryClock.empty()) return plain.what + "; retrying at " + plain.retryClock;
  if (!plain.recognised) {
    std::string_view detail = o.detail;
    if (detail.starts_with("Unsupported: ")) detail.remove_prefix(13);  // "unsupported — Unsupported: …" says it twice
    return std::string(o.status) + " — " + std::string(detail);
  }
  return plain.text();
}

}  // namespace

std::string shellWord(const std::string& path) {
  bool plain = !path.empty();
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return Quote(path);
    if (!(std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c >= 0x80)) {
      plain = false;
    }
  }
  if (plain) return path;
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

pairNews tellOutcome(const syncengine::Outcome& o, const std::string& path, const std::optional<Error>& cause,
                     bool fileGone, bool wasProblem) {
  if (o.status == syncengine::kStatusClashResolved) {
    Change change = o.change == Change::kNone ? Change::kMerged : o.change;
    return {pairNews::Kind::kDone, doneText(change) + " — " + o.detail, ""};
  }
  if (o.status == syncengine::kStatusSynced) {
    if (o.change == Change::kNone && !wasProblem) return {};
    // A synced pair's detail is something the write put aside: the text of a
    // pull that took most of the file away, or titles the Doc's edit left
    // without their links.
    if (!o.detail.empty()) return {pairNews::Kind::kDone, doneText(o.change) + " — " + o.detail, ""};
    return {pairNews::Kind::kDone, doneText(o.change), ""};
  }
  return {pairNews::Kind::kProblem, problemText(o, path, cause, fileGone), o.detail};
}

}  // namespace skrib::cli
