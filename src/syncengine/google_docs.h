// The engine's DocClient over the Google Docs client.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "google/client.h"
#include "syncengine/syncengine.h"

namespace skrib::syncengine {

// Used by one thread at a time, like the engine it serves.
class GoogleDocs : public DocClient {
 public:
  explicit GoogleDocs(google::Client client) : client_(std::move(client)) {}

  Result<google::Document> GetDocument(const Context& ctx, const std::string& docID) override;
  // google::ErrDocChanged comes back as ErrDocChanged. A write refused
  // because the user may not edit the Doc comes back as google::ErrReadOnly,
  // whose message is the pair's detail; the same edits on the same Doc are
  // then refused again without asking the service, until the Doc or the
  // edits change.
  Result<std::string> BatchUpdate(const Context& ctx, const std::string& docID, const google::Document& computedOn,
                                  const std::vector<google::Request>& requests) override;
  Result<std::string> DocModifiedTime(const Context& ctx, const std::string& docID) override;

 private:
  struct RefusedWrite {
    google::Document computedOn;
    std::vector<google::Request> requests;
  };

  google::Client client_;
  std::map<std::string, RefusedWrite> readOnly_;  // by Doc ID
};

// A GoogleDocs over google::NewClient for the signed-in device.
std::unique_ptr<DocClient> NewGoogleDocs(const std::string& apiBase, const std::string& deviceToken);

}  // namespace skrib::syncengine
