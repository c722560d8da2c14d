// The engine's DocClient over the Google Docs client.
#pragma once

#include <memory>
#include <string>

#include "google/client.h"
#include "syncengine/syncengine.h"

namespace skrib::syncengine {

class GoogleDocs : public DocClient {
 public:
  explicit GoogleDocs(google::Client client) : client_(std::move(client)) {}

  Result<google::Document> GetDocument(const Context& ctx, const std::string& docID) override;
  // google::ErrDocChanged comes back as ErrDocChanged.
  Result<void> BatchUpdate(const Context& ctx, const std::string& docID, const google::Document& computedOn,
                           const std::vector<google::Request>& requests) override;
  Result<std::string> DocModifiedTime(const Context& ctx, const std::string& docID) override;

 private:
  google::Client client_;
};

// A GoogleDocs over google::NewClient for the signed-in device.
std::unique_ptr<DocClient> NewGoogleDocs(const std::string& apiBase, const std::string& deviceToken);

}  // namespace skrib::syncengine
