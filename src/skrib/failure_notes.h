// What went wrong in the calls of one reconcile, for the daemon to schedule
// the retry by. The engine turns failures into an outcome text; the notes
// keep what the text loses: that a status report did not reach the backend,
// and the time a service asked to be left alone until.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "syncengine/syncengine.h"

namespace skrib::cli {

struct failureNote {
  bool failed = false;  // a call to a service failed
  std::optional<std::chrono::system_clock::time_point> retryAt;  // the latest any failure named
  std::optional<Error> reportFailed;                             // the status report's error
  std::optional<Error> last;                                     // the last call's error, for its plain words
};

// Notes by key (a Doc ID, a sync ID). Safe from several threads.
class failureNotes {
 public:
  void Failed(const std::string& key, const Error& error);
  void ReportFailed(const std::string& key, const Error& error);
  // The key's notes, which are forgotten.
  failureNote Take(const std::string& key);

 private:
  std::mutex mu_;
  std::map<std::string, failureNote> notes_;
};

// The engine's DocClient, noting each failure under the Doc's ID.
class notingDocs : public syncengine::DocClient {
 public:
  notingDocs(std::unique_ptr<syncengine::DocClient> inner, failureNotes& notes)
      : inner_(std::move(inner)), notes_(notes) {}

  Result<google::Document> GetDocument(const Context& ctx, const std::string& docID) override;
  Result<std::string> BatchUpdate(const Context& ctx, const std::string& docID, const google::Document& computedOn,
                                  const std::vector<google::Request>& requests) override;
  Result<std::string> DocModifiedTime(const Context& ctx, const std::string& docID) override;

 private:
  template <class T>
  Result<T> noted(const std::string& docID, Result<T> r) {
    if (!r) notes_.Failed(docID, r.error());
    return r;
  }
  std::unique_ptr<syncengine::DocClient> inner_;
  failureNotes& notes_;
};

}  // namespace skrib::cli
