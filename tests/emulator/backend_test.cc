#include "emulator/web.h"
#include "doc_fixture.h"
#include "server_fixture.h"

namespace skrib::emulator::testing {
namespace {

using BackendTest = EmulatorFixture;

TEST_F(BackendTest, RegistryOfPairsAndStatusReports) {
  auto h = Bearer(SignIn("dev-a", "Laptop"));
  auto created = client().Post("/api/syncs", h, R"({"local_path":"/home/u/notes.md","google_doc_id":"doc1"})",
                               "application/json");
  ASSERT_TRUE(created);
  ASSERT_EQ(201, created->status);
  Json sync = Parse(created)["sync"];
  EXPECT_EQ("/home/u/notes.md", sync["local_path"]);
  EXPECT_EQ("doc1", sync["google_doc_id"]);
  EXPECT_EQ("", sync["doc_url"]);
  std::string id = sync["id"];

  // Another device sees none of this device's pairs.
  auto other = client().Get("/api/syncs", Bearer(SignIn("dev-b", "Desktop")));
  EXPECT_EQ(J(R"({"syncs":[],"connected":true})"), Parse(other));
  Json listed = Parse(client().Get("/api/syncs", h));
  ASSERT_EQ(1u, listed["syncs"].size());
  EXPECT_EQ(sync, listed["syncs"][0]);

  auto patched = client().Patch("/api/syncs/" + id, h,
                                R"({"status":"synced","detail":"pushed 2 blocks","last_synced_at":"2024-05-01T10:00:00Z"})",
                                "application/json");
  ASSERT_TRUE(patched);
  EXPECT_EQ(200, patched->status);
  EXPECT_EQ(400, client().Patch("/api/syncs/" + id, h, R"({"status":"happy"})", "application/json")->status);
  EXPECT_EQ(404, client().Patch("/api/syncs/nope", h, R"({"status":"synced"})", "application/json")->status);
  EXPECT_EQ(400, client().Post("/api/syncs", h, R"({"local_path":"/x.md"})", "application/json")->status);
  EXPECT_EQ(204, client().Post("/api/device/offline", h, "", "application/json")->status);

  Json reports = Control("GET", "/emulator/reports")["reports"];
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ("status", reports[0]["kind"]);
  EXPECT_EQ(id, reports[0]["sync_id"]);
  EXPECT_EQ("synced", reports[0]["status"]);
  EXPECT_EQ("pushed 2 blocks", reports[0]["detail"]);
  EXPECT_EQ("offline", reports[1]["kind"]);
  EXPECT_EQ("dev-a", reports[1]["device_id"]);
  Json syncs = Control("GET", "/emulator/syncs")["syncs"];
  EXPECT_EQ("2024-05-01T10:00:00Z", syncs[0]["last_synced_at"]);
  Json devices = Control("GET", "/emulator/devices")["devices"];
  for (const Json& d : devices) {
    EXPECT_EQ(d["id"] == "dev-b", d["online"].get<bool>()) << d.dump();
  }
}

TEST_F(BackendTest, RevokedDevicesGet401Everywhere) {
  std::string token = SignIn("dev-a");
  auto h = Bearer(token);
  ASSERT_EQ(201, client().Post("/api/syncs", h, R"({"local_path":"/a.md","google_doc_id":"d"})", "application/json")->status);
  std::string id = Parse(client().Get("/api/syncs", h))["syncs"][0]["id"];
  Control("POST", "/emulator/devices/dev-a/revoke");
  struct Call {
    const char* method;
    std::string path;
  } calls[] = {{"GET", "/api/syncs"}, {"POST", "/api/syncs"}, {"PATCH", "/api/syncs/" + id},
               {"POST", "/api/device/offline"}, {"POST", "/api/token"}};
  for (const Call& c : calls) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    std::string m = c.method;
    auto r = m == "GET"     ? client().Get(c.path, h)
             : m == "PATCH" ? client().Patch(c.path, h, R"({"status":"synced"})", "application/json")
                            : client().Post(c.path, h, R"({"local_path":"/b.md","google_doc_id":"d"})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(401, r->status);
    EXPECT_EQ(J(R"({"error":"unauthorized"})"), Parse(r));
  }
  // Signing in again gives the same device a working token.
  EXPECT_EQ(200, client().Get("/api/syncs", Bearer(SignIn("dev-a")))->status);
}

TEST_F(BackendTest, BackendFaultsUseTheBackendErrorShape) {
  auto h = Bearer(SignIn());
  Control("POST", "/emulator/faults", {{"route", "api.listSyncs"}, {"status", 503}});
  auto r = client().Get("/api/syncs", h);
  ASSERT_TRUE(r);
  EXPECT_EQ(503, r->status);
  EXPECT_EQ(J(R"({"error":"Service Unavailable"})"), Parse(r));
  Control("POST", "/emulator/faults", {{"route", "*"}, {"status", 500}, {"body", "boom"}});
  r = client().Post("/api/token", h, "", "application/json");
  EXPECT_EQ(500, r->status);
  EXPECT_EQ("boom", r->body);
}

TEST_F(BackendTest, SignInPageApprovesIntoTheCallback) {
  auto page = client().Get("/cli/start?cb=http%3A%2F%2F127.0.0.1%3A4242%2Fcb&did=d-9&label=%3Cb%3EMac%20%26%20co");
  ASSERT_TRUE(page);
  EXPECT_EQ(200, page->status);
  EXPECT_NE(std::string::npos, page->body.find("&lt;b&gt;Mac &amp; co")) << page->body;
  EXPECT_EQ(std::string::npos, page->body.find("<b>Mac"));
  EXPECT_NE(std::string::npos, page->body.find(">Approve</button>"));

  auto approved = client().Post("/cli/approve", "cb=http%3A%2F%2F127.0.0.1%3A4242%2Fcb&did=d-9&label=Mac",
                                "application/x-www-form-urlencoded");
  ASSERT_TRUE(approved);
  EXPECT_EQ(303, approved->status);
  std::string location = approved->get_header_value("Location");
  ASSERT_EQ(0u, location.find("http://127.0.0.1:4242/cb?token=")) << location;
  std::string token = location.substr(location.find('=') + 1);
  EXPECT_EQ(64u, token.size());
  EXPECT_EQ(200, client().Get("/api/syncs", Bearer(token))->status);
  Json devices = Control("GET", "/emulator/devices")["devices"];
  ASSERT_EQ(1u, devices.size());
  EXPECT_EQ("d-9", devices[0]["id"]);
  EXPECT_EQ("Mac", devices[0]["label"]);
}

TEST_F(BackendTest, PagesRefuseCallbacksOffThisComputer) {
  for (const char* path : {"/cli/start?cb=https%3A%2F%2Fevil.example%2Fcb", "/pick?cb=http%3A%2F%2F127.0.0.1%3A80%40evil.example%2F"}) {
    SCOPED_TRACE(path);
    auto r = client().Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(400, r->status);
    EXPECT_FALSE(r->has_header("Location"));
  }
  auto r = client().Post("/cli/approve", "cb=http%3A%2F%2Fevil.example%2F", "application/x-www-form-urlencoded");
  EXPECT_EQ(400, r->status);
  EXPECT_TRUE(store().With([](Store& s) { return s.device_tokens.empty(); }));
}

TEST(CallbackUrlTest, OnlyLoopbackWithAPortAndAPath) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"http://127.0.0.1:53682/cb", true},
      {"http://localhost:8080/picked?x=1", true},
      {"http://127.0.0.1:53682/0f1e2d3c4b5a69788796a5b4c3d2e1f0/cb", true},  // skrib's unguessable path
      {"http://127.0.0.1/cb", false},
      {"http://127.0.0.1:53682", false},
      {"https://127.0.0.1:53682/cb", false},
      {"http://127.0.0.1:80@evil.example/cb", false},
      {"http://127.0.0.1.evil.example:80/cb", false},
      {"http://127.0.0.1:99999/cb", false},
      {"http://127.0.0.1:0/cb", false},
      {"http://127.0.0.1:80/cb#frag", false},
      {"http://127.0.0.1:80/a\\b", false},
      {"http://127.0.0.1:80/a b", false},
      {"http://127.0.0.1:80/a\r\nSet-Cookie:x", false},
      {"http://LOCALHOST:80/cb", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(c.ok, IsLoopbackCallback(c.url));
  }
}

TEST_F(BackendTest, PickerListsDocsAndAutoPicksTheNewest) {
  Control("POST", "/emulator/documents", {{"documentId", "old"}, {"title", "Old <doc>"}});
  Control("POST", "/emulator/documents", {{"documentId", "new"}, {"title", "New & shiny"}});
  auto page = client().Get("/pick?cb=http%3A%2F%2F127.0.0.1%3A7%2Fpicked");
  ASSERT_EQ(200, page->status);
  EXPECT_LT(page->body.find("New &amp; shiny"), page->body.find("Old &lt;doc&gt;"));

  auto chosen = client().Post("/pick/choose", "cb=http%3A%2F%2F127.0.0.1%3A7%2Fpicked&doc=old",
                              "application/x-www-form-urlencoded");
  EXPECT_EQ(303, chosen->status);
  EXPECT_EQ("old", chosen->get_header_value("Location").substr(32, 3));

  Control("POST", "/emulator/settings", {{"autoApprove", true}});
  std::string head = RawHead("/pick?cb=http%3A%2F%2F127.0.0.1%3A7%2Fpicked");
  EXPECT_EQ(0u, head.find("HTTP/1.1 302")) << head;
  EXPECT_NE(std::string::npos, head.find("\r\nLocation: http://127.0.0.1:7/picked?docId=new&name=New+%26+shiny\r\n"))
      << head;
  Control("POST", "/emulator/settings", {{"pickDoc", "old"}});
  EXPECT_NE(std::string::npos, RawHead("/pick?cb=http%3A%2F%2F127.0.0.1%3A7%2Fpicked")
                                   .find("Location: http://127.0.0.1:7/picked?docId=old&name=Old+%3Cdoc%3E\r\n"));
  Control("POST", "/emulator/settings", {{"pickDoc", "missing"}});
  EXPECT_NE(std::string::npos, RawHead("/pick?cb=http%3A%2F%2F127.0.0.1%3A7%2Fpicked")
                                   .find("Location: http://127.0.0.1:7/picked?error=document+missing+not+found\r\n"));
}

TEST_F(BackendTest, DashboardShowsDevicesPairsAndDocText) {
  auto h = Bearer(SignIn("dev-a", "Work%20laptop"));
  client().Post("/api/syncs", h, R"({"local_path":"/n/<notes>.md","google_doc_id":"doc1"})", "application/json");
  std::string id = Parse(client().Get("/api/syncs", h))["syncs"][0]["id"];
  client().Patch("/api/syncs/" + id, h, R"x({"status":"unsupported","detail":"horizontal rule (line 3)"})x",
                 "application/json");
  Control("POST", "/emulator/documents", {{"documentId", "doc1"}, {"title", "Notes"}, {"text", "first line\n<second>"}});
  auto page = client().Get("/");
  ASSERT_EQ(200, page->status);
  for (const char* want : {"Work laptop", "online", "/n/&lt;notes&gt;.md", "unsupported", "horizontal rule (line 3)",
                           "first line\n&lt;second&gt;"}) {
    EXPECT_NE(std::string::npos, page->body.find(want)) << want;
  }
  client().Post("/api/device/offline", h, "", "application/json");
  EXPECT_NE(std::string::npos, client().Get("/")->body.find("class=\"offline\""));
}

// A paused pair keeps the problem it was left with in sight, until a sync
// clears it; the Doc is named by its title, with a link to its text.
TEST_F(BackendTest, DashboardKeepsTheLastProblemOfAPausedPair) {
  auto h = Bearer(SignIn("dev-a", "Laptop"));
  client().Post("/api/syncs", h, R"({"local_path":"/n/a.md","google_doc_id":"doc1"})", "application/json");
  std::string id = Parse(client().Get("/api/syncs", h))["syncs"][0]["id"];
  Control("POST", "/emulator/documents", {{"documentId", "doc1"}, {"title", "Weekly <notes>"}, {"text", "x"}});
  auto patch = [&](const std::string& status, const std::string& detail) {
    client().Patch("/api/syncs/" + id, h, nlohmann::json{{"status", status}, {"detail", detail}}.dump(),
                   "application/json");
  };
  const std::string lastError = "<span class=\"last-error\">last error: error: file missing &lt;a.md&gt;</span>";
  struct Step {
    std::string status, detail;
    bool shown;
  };
  const std::vector<Step> steps = {
      {"error", "file missing <a.md>", false},
      {"paused", "daemon stopped", true},
      {"synced", "", false},
      {"paused", "daemon stopped", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.status);
    patch(step.status, step.detail);
    std::string body = client().Get("/")->body;
    EXPECT_EQ(step.shown, body.find(lastError) != std::string::npos) << body;
    EXPECT_NE(std::string::npos, body.find("<a href=\"#doc-doc1\">Weekly &lt;notes&gt;</a>")) << body;
    EXPECT_NE(std::string::npos, body.find("<h3 id=\"doc-doc1\">")) << body;
  }
}

}  // namespace
}  // namespace skrib::emulator::testing
