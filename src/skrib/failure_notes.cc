#include "skrib/failure_notes.h"

#include "platform/http_retry.h"

namespace skrib::cli {

void failureNotes::Failed(const std::string& key, const Error& error) {
  auto at = platform::RetryAt(error);
  std::lock_guard lock(mu_);
  auto& note = notes_[key];
  note.failed = true;
  note.last = error;
  if (at && (!note.retryAt || *note.retryAt < *at)) note.retryAt = at;
}

void failureNotes::ReportFailed(const std::string& key, const Error& error) {
  std::lock_guard lock(mu_);
  auto& note = notes_[key];
  note.failed = true;
  note.reportFailed = error;
  if (auto at = platform::RetryAt(error); at && (!note.retryAt || *note.retryAt < *at)) note.retryAt = at;
}

failureNote failureNotes::Take(const std::string& key) {
  std::lock_guard lock(mu_);
  auto it = notes_.find(key);
  if (it == notes_.end()) return {};
  return std::move(notes_.extract(it).mapped());
}

Result<google::Document> notingDocs::GetDocument(const Context& ctx, const std::string& docID) {
  return noted(docID, inner_->GetDocument(ctx, docID));
}

Result<std::string> notingDocs::BatchUpdate(const Context& ctx, const std::string& docID,
                                            const google::Document& computedOn,
                                            const std::vector<google::Request>& requests) {
  return noted(docID, inner_->BatchUpdate(ctx, docID, computedOn, requests));
}

Result<std::string> notingDocs::DocModifiedTime(const Context& ctx, const std::string& docID) {
  return noted(docID, inner_->DocModifiedTime(ctx, docID));
}

}  // namespace skrib::cli
