// What every route file gets: the store, and the wrapper that puts a route
// under fault injection and into the call log.
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>

#include "emulator/store.h"

namespace skrib::emulator {

// How a route answers errors: the Docs API's JSON, the backend's
// {"error": text}, or a plain-text page.
enum class ErrorStyle { kDocs, kBackend, kPage };

// The Docs API's error body for a status (401 UNAUTHENTICATED, 404
// NOT_FOUND, 429 RESOURCE_EXHAUSTED, ...).
Json DocsErrorBody(int status, std::string message = "");
const char* ReasonPhrase(int status);
void SendDocsError(httplib::Response& res, int status, std::string message = "");
void SendBackendError(httplib::Response& res, int status, std::string message);

class Service {
 public:
  Service(Store& store, std::atomic<bool>& stopping, bool log) : store(store), stopping_(stopping), log_(log) {}

  // The handler under the route name `route`: armed faults run first (a
  // delay, a dropped connection, an error status), then the handler; every
  // call is logged with its method, path and final status.
  httplib::Server::Handler Logged(std::string route, ErrorStyle style, httplib::Server::Handler handler);

  // A handler that runs with the store's lock held.
  using StoreHandler = void (*)(Store&, const httplib::Request&, httplib::Response&);
  httplib::Server::Handler Locked(StoreHandler f);

  Store& store;

 private:
  void Record(const httplib::Request& req, const std::string& route, int status);
  std::atomic<bool>& stopping_;
  bool log_;
};

void RegisterDocsRoutes(httplib::Server& server, Service& service);
void RegisterBackendRoutes(httplib::Server& server, Service& service);
void RegisterPages(httplib::Server& server, Service& service);
void RegisterControlRoutes(httplib::Server& server, Service& service);
void RegisterAccessRoutes(httplib::Server& server, Service& service);
void RegisterDriveRoutes(httplib::Server& server, Service& service);

}  // namespace skrib::emulator
