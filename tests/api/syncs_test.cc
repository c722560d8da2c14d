#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

#include "api/api.h"
#include "testutil/http_server.h"

namespace skrib::api {
namespace {

using testutil::TestHTTPServer;
using json = nlohmann::json;

// Every call reduced to its error, so one table can drive them all.
using Call = std::function<std::optional<Error>(const std::string& base)>;

template <class T>
std::optional<Error> ErrorOf(const Result<T>& r) {
  if (r) return std::nullopt;
  return r.error();
}

const Call kCreate = [](const std::string& base) {
  return ErrorOf(CreateSync(Context::Background(), base, "dev-tok", "/home/u/notes.md", "doc1",
                            "https://docs.google.com/document/d/doc1/edit"));
};
const Call kList = [](const std::string& base) { return ErrorOf(ListSyncs(Context::Background(), base, "dev-tok")); };
const Call kUpdate = [](const std::string& base) {
  return ErrorOf(UpdateSyncStatus(Context::Background(), base, "dev-tok", "s1", "synced", "ok",
                                  "2026-01-02T03:04:05Z"));
};
const Call kOffline = [](const std::string& base) {
  return ErrorOf(ReportOffline(Context::Background(), base, "dev-tok"));
};

TEST(SyncsTest, RequestsCarryMethodPathTokenAndBody) {
  struct Case {
    const char* name;
    Call call;
    int status;
    std::string method, target;
    std::optional<json> body;  // nullopt: no body and no Content-Type
  };
  const Case cases[] = {
      {"create", kCreate, 201, "POST", "/api/syncs",
       json{{"local_path", "/home/u/notes.md"},
            {"google_doc_id", "doc1"},
            {"doc_url", "https://docs.google.com/document/d/doc1/edit"}}},
      {"list", kList, 200, "GET", "/api/syncs", std::nullopt},
      {"update", kUpdate, 200, "PATCH", "/api/syncs/s1",
       json{{"status", "synced"}, {"detail", "ok"}, {"last_synced_at", "2026-01-02T03:04:05Z"}}},
      {"offline", kOffline, 204, "POST", "/api/device/offline", std::nullopt},
  };
  for (const char* suffix : {"", "/", "///"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " base suffix " + suffix);
      TestHTTPServer server;
      server.Reply(c.status, c.status == 204 ? "" : "{}");
      auto err = c.call(server.base() + suffix);
      ASSERT_FALSE(err.has_value()) << err->message();
      auto reqs = server.requests();
      ASSERT_EQ(1u, reqs.size());
      EXPECT_EQ(c.method, reqs[0].method);
      EXPECT_EQ(c.target, reqs[0].target);
      EXPECT_EQ("Bearer dev-tok", reqs[0].Header("Authorization"));
      if (c.body) {
        EXPECT_EQ("application/json", reqs[0].Header("Content-Type"));
        EXPECT_EQ(*c.body, json::parse(reqs[0].body));
      } else {
        EXPECT_FALSE(reqs[0].HasHeader("Content-Type"));
        EXPECT_EQ("", reqs[0].body);
      }
    }
  }
}

TEST(SyncsTest, FailureRows) {
  struct Case {
    const char* name;
    Call call;
    int status;
    std::string body;
    std::string want;  // empty: ErrDeviceRevoked by identity
  };
  const Case cases[] = {
      {"create 401", kCreate, 401, "gone", ""},
      {"create 200 is not 201", kCreate, 200, R"({"sync":{}})", R"(create sync failed: 200 OK: {"sync":{}})"},
      {"create 500", kCreate, 500, "  oops\n", "create sync failed: 500 Internal Server Error: oops"},
      {"list 401", kList, 401, "", ""},
      {"list 201 is not 200", kList, 201, "", "list syncs failed: 201 Created: "},
      {"list 503", kList, 503, "down for maintenance\r\n", "list syncs failed: 503 Service Unavailable: down for maintenance"},
      {"update 401", kUpdate, 401, "", ""},
      {"update 404", kUpdate, 404, "no such sync", "update sync status failed: 404 Not Found: no such sync"},
      {"offline 401 is ordinary", kOffline, 401, "body not read", "report offline failed: 401 Unauthorized"},
      {"offline 500", kOffline, 500, "body not read", "report offline failed: 500 Internal Server Error"},
  };
  TestHTTPServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Reply(c.status, c.body, "text/plain");
    auto err = c.call(server.base());
    ASSERT_TRUE(err.has_value());
    if (c.want.empty()) {
      EXPECT_TRUE(err->Is(ErrDeviceRevoked));
      EXPECT_EQ("unauthorized: device removed or logged out \u2014 run `skrib login`", err->message());
    } else {
      EXPECT_FALSE(err->Is(ErrDeviceRevoked));
      EXPECT_EQ(c.want, err->message());
    }
  }
}

TEST(SyncsTest, DeviceRevokedIsKnownWhenWrapped) {
  TestHTTPServer server;
  server.Reply(401, "");
  auto r = ListSyncs(Context::Background(), server.base(), "t");
  ASSERT_FALSE(r.has_value());
  Error wrapped = Error::Wrap("could not list syncs: %w", r.error());
  EXPECT_TRUE(wrapped.Is(ErrDeviceRevoked));
  // Same text, other identity: not the revoked device.
  EXPECT_FALSE(Error(ErrDeviceRevoked.message()).Is(ErrDeviceRevoked));
}

TEST(SyncsTest, CreateSyncDecodesTheRecord) {
  TestHTTPServer server;
  server.Reply(201, R"({"sync":{"id":"s9","local_path":"/p.md","google_doc_id":"d","doc_url":"u",)"
                    R"("status":"synced","status_detail":"fine","extra":1}})");
  auto r = CreateSync(Context::Background(), server.base(), "t", "/p.md", "d", "");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ((Sync{"s9", "/p.md", "d", "u", "synced", "fine", ""}), *r);
  // An empty Doc URL is left out of the request.
  EXPECT_EQ((json{{"local_path", "/p.md"}, {"google_doc_id", "d"}}), json::parse(server.requests()[0].body));

  server.Reply(201, R"({"other":true})");
  r = CreateSync(Context::Background(), server.base(), "t", "/p.md", "d", "");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(Sync{}, *r);
}

TEST(SyncsTest, ListSyncsDecodesListAndConnected) {
  TestHTTPServer server;
  server.Reply(200, R"({"syncs":[{"id":"a","local_path":"/a.md","google_doc_id":"da"},)"
                    R"({"id":"b","status":"error","status_detail":"x"}],"connected":true})");
  auto r = ListSyncs(Context::Background(), server.base(), "t");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  ASSERT_EQ(2u, r->Syncs.size());
  EXPECT_EQ((Sync{"a", "/a.md", "da", "", "", "", ""}), r->Syncs[0]);
  EXPECT_EQ((Sync{"b", "", "", "", "error", "x", ""}), r->Syncs[1]);
  EXPECT_TRUE(r->Connected);

  server.Reply(200, R"({"syncs":null})");
  r = ListSyncs(Context::Background(), server.base(), "t");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(r->Syncs.empty());
  EXPECT_FALSE(r->Connected);
}

TEST(SyncsTest, UndecodableRepliesAreErrors) {
  struct Case {
    std::string body;
    std::string want_prefix;
  };
  const Case cases[] = {
      {"not json", "json: [json.exception.parse_error"},
      {"[]", "json: cannot unmarshal array"},
      {R"({"syncs":[{"id":5}]})", R"(json: cannot unmarshal number into field "id" of type string)"},
      {R"({"syncs":{}})", R"(json: cannot unmarshal object into field "syncs" of type array)"},
      {R"({"connected":"yes"})", R"(json: cannot unmarshal string into field "connected" of type bool)"},
  };
  TestHTTPServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server.Reply(200, c.body);
    auto r = ListSyncs(Context::Background(), server.base(), "t");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message().starts_with(c.want_prefix)) << r.error().message();
  }
}

TEST(SyncsTest, UpdateSyncStatusShapes) {
  TestHTTPServer server;
  server.Reply(204, "");
  // No time: only status and detail; the ID is one escaped path segment.
  auto r = UpdateSyncStatus(Context::Background(), server.base(), "t", "a/b c", "paused", "daemon stopped", "");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  auto req = server.requests().back();
  EXPECT_EQ("/api/syncs/a%2Fb%20c", req.target);
  EXPECT_EQ((json{{"status", "paused"}, {"detail", "daemon stopped"}}), json::parse(req.body));
}

TEST(SyncsTest, CallsEndWithTheContext) {
  TestHTTPServer server;
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  auto r = ListSyncs(ctx, server.base(), "t");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(ErrCanceled));
}

TEST(ParseDocIDTest, Cases) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"https://docs.google.com/document/d/1AbC_-9z/edit#heading=h.x", "1AbC_-9z"},
      {"https://docs.google.com/document/d/XYZ", "XYZ"},
      {"  1AbC_-9z \n", "1AbC_-9z"},
      {"plainid", "plainid"},
      {"see /document/d/ then /document/d/second/edit", "second"},
      {"/document/d/first and /document/d/second", "first"},
      {"/document/d/?x", "/document/d/?x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.want, ParseDocID(c.in));
  }
}

}  // namespace
}  // namespace skrib::api
