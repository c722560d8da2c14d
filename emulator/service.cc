/*
 * Wraps route handlers with fault injection and a call log, and builds the JSON error bodies of
 * the two API styles. A request entering a Logged handler takes at most one armed fault from the
 * store; that fault may delay it, drop it, redirect it or answer with an error, and otherwise the
 * inner handler runs. The store's mutex is not recursive and is taken separately for the fault
 * lookup, the handler and the log entry, so a Locked handler goes inside Logged, not around it.
 */
#include "emulator/service.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "emulator/web.h"

namespace skrib::emulator {
namespace {

struct StatusText {
  int code;
  const char* status;
  const char* message;
};

constexpr StatusText kDocsStatuses[] = {
    {400, "INVALID_ARGUMENT", "Request contains an invalid argument."},
    {401, "UNAUTHENTICATED",
     "Request had invalid authentication credentials. Expected OAuth 2 access token, login cookie or other valid "
     "authentication credential."},
    {403, "PERMISSION_DENIED", "The caller does not have permission"},
    {404, "NOT_FOUND", "Requested entity was not found."},
    {409, "ABORTED", "The operation was aborted."},
    {429, "RESOURCE_EXHAUSTED",
     "Quota exceeded for quota metric 'Write requests' and limit 'Write requests per minute per user' of service "
     "'docs.googleapis.com'."},
    {500, "INTERNAL", "Internal error encountered."},
    {502, "UNAVAILABLE", "Bad gateway."},
    {503, "UNAVAILABLE", "The service is currently unavailable."},
    {504, "DEADLINE_EXCEEDED", "The request timed out."},
};

}  // namespace

const char* ReasonPhrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return status >= 500 ? "Server Error" : "Error";
  }
}

// A status missing from the table still gets a body: 418 gives FAILED_PRECONDITION and 505 gives
// INTERNAL, both with "Request failed." A caller's message replaces only the text; the status name
// still follows the number.
Json DocsErrorBody(int status, std::string message) {
  const char* name = status >= 500 ? "INTERNAL" : "FAILED_PRECONDITION";
  const char* text = "Request failed.";
  for (const StatusText& s : kDocsStatuses) {
    if (s.code == status) name = s.status, text = s.message;
  }
  if (message.empty()) message = text;
  return {{"error", {{"code", status}, {"message", message}, {"status", name}}}};
}

void SendDocsError(httplib::Response& res, int status, std::string message) {
  SendJson(res, status, DocsErrorBody(status, std::move(message)));
}

void SendBackendError(httplib::Response& res, int status, std::string message) {
  SendJson(res, status, {{"error", message}});
}

// The mutex is held for the whole of f, which must work on the Store& it is given: calling With
// again from inside would deadlock.
httplib::Server::Handler Service::Locked(StoreHandler f) {
  return [this, f](const httplib::Request& req, httplib::Response& res) {
    store.With([&](Store& s) {
      f(s, req, res);
      return 0;
    });
  };
}

void Service::Record(const httplib::Request& req, const std::string& route, int status) {
  store.With([&](Store& s) {
    s.calls.push_back(CallRecord{s.NextSeq(), req.method, req.path, route, status, req.get_param_value("fields")});
    return 0;
  });
  // Paths only: queries may carry callback URLs, and no token ever appears.
  if (log_) std::cerr << req.method << " " << req.path << " " << status << std::endl;
}

httplib::Server::Handler Service::Logged(std::string route, ErrorStyle style, httplib::Server::Handler handler) {
  return [this, route, style, handler](const httplib::Request& req, httplib::Response& res) {
    std::optional<Fault> fault = store.With([&](Store& s) -> std::optional<Fault> {
      for (auto it = s.faults.begin(); it != s.faults.end(); ++it) {
        if (it->route != route && it->route != "*") continue;
        // Copied before the count drops, because erase destroys the entry. With remaining 2, the
        // first call leaves 1 and the second reaches 0 and removes it. The first match in list
        // order wins, whether by name or by "*".
        Fault f = *it;
        if (--it->remaining <= 0) s.faults.erase(it);
        return f;
      }
      return std::nullopt;
    });
    if (fault && fault->delay_ms > 0) {
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault->delay_ms);
      // The lock is already released, so other requests proceed during the delay. Sleeping in 10
      // ms steps lets a set stopping_ flag end a long delay early.
      while (!stopping_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (fault && fault->drop) {
      // Logged first: the client learns of the drop the moment it happens.
      Record(req, route, 0);
      DropConnection(req);
      res.status = 500;
      return;
    }
    // A redirect is tested before the plain status, so a fault with a location and status 307
    // answers 307 with the Location header, and its body and retry_after are not used.
    if (fault && !fault->location.empty()) {
      res.status = fault->status != 0 ? fault->status : 302;
      res.set_header("Location", fault->location);
      Record(req, route, res.status);
      return;
    }
    if (fault && fault->status != 0) {
      if (!fault->body.empty()) {
        res.status = fault->status;
        res.set_content(fault->body, style == ErrorStyle::kPage ? "text/plain" : "application/json");
      } else if (style == ErrorStyle::kDocs) {
        SendDocsError(res, fault->status);
      } else if (style == ErrorStyle::kBackend) {
        SendBackendError(res, fault->status, ReasonPhrase(fault->status));
      } else {
        res.status = fault->status;
        res.set_content(ReasonPhrase(fault->status), "text/plain");
      }
      if (fault->retry_after >= 0) {
        res.set_header("Retry-After", std::to_string(fault->retry_after));
      } else if (fault->status == 429 || fault->status == 503) {
        res.set_header("Retry-After", "1");
      }
      Record(req, route, fault->status);
      return;
    }
    handler(req, res);
    // httplib leaves the status at -1 until someone sets it and then sends 200, so a handler that
    // set none is logged as 200. A fault with only a delay also arrives here.
    Record(req, route, res.status == -1 ? 200 : res.status);
  };
}

}  // namespace skrib::emulator
