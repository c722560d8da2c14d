#include "syncengine/google_docs.h"

namespace skrib::syncengine {

Result<google::Document> GoogleDocs::GetDocument(const Context& ctx, const std::string& docID) {
  return client_.GetDocument(ctx, docID);
}

Result<std::string> GoogleDocs::BatchUpdate(const Context& ctx, const std::string& docID,
                                            const google::Document& computedOn,
                                            const std::vector<google::Request>& requests) {
  // Asking again would only be refused again, and every refused write
  // counts against the user's quota of the service.
  auto refused = readOnly_.find(docID);
  if (refused != readOnly_.end()) {
    if (refused->second.computedOn == computedOn && refused->second.requests == requests) {
      return Fail(google::ErrReadOnly);
    }
    readOnly_.erase(refused);
  }
  auto r = client_.BatchUpdate(ctx, docID, computedOn, requests);
  if (!r && r.error().Is(google::ErrDocChanged)) return FailWrap(r.error().message(), ErrDocChanged);
  if (!r && r.error().Is(google::ErrReadOnly)) {
    readOnly_.insert_or_assign(docID, RefusedWrite{computedOn, requests});
    return Fail(google::ErrReadOnly);
  }
  return r;
}

Result<std::string> GoogleDocs::DocModifiedTime(const Context& ctx, const std::string& docID) {
  return client_.DocModifiedTime(ctx, docID);
}

std::unique_ptr<DocClient> NewGoogleDocs(const std::string& apiBase, const std::string& deviceToken) {
  return std::make_unique<GoogleDocs>(google::NewClient(apiBase, deviceToken));
}

}  // namespace skrib::syncengine
