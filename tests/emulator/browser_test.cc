// The sign-in page and the dashboard as a real browser reads them.
#include <filesystem>

#include "doc_fixture.h"
#include "platform/process.h"
#include "server_fixture.h"
#include "testutil/temp_dir.h"

namespace skrib::emulator::testing {
namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

class BrowserTest : public EmulatorFixture {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kChromium)) {
      GTEST_SKIP() << "Chromium is not installed at " << kChromium
                   << "; scripts/install-deps.sh --browser installs it";
    }
    EmulatorFixture::SetUp();
  }

  // The DOM after the page has loaded and run, as Chromium serialises it.
  std::string DumpDom(const std::string& path) {
    skrib::testutil::TempDir profile;
    auto r = platform::RunProcess({"timeout", "120", kChromium, "--headless", "--no-sandbox", "--disable-gpu",
                                   "--disable-quic", "--no-first-run", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + profile.path(), "--dump-dom", server_->BaseUrl() + path});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    if (!r) return "";
    EXPECT_EQ(0, r->exit_status) << r->err;
    return r->out;
  }
};

TEST_F(BrowserTest, SignInPageShowsTheDeviceAndAnApproveButton) {
  std::string dom = DumpDom("/cli/start?cb=http%3A%2F%2F127.0.0.1%3A4242%2Fcb&did=dev-1&label=%3Cscript%3Ealert(1)%3C%2Fscript%3E");
  EXPECT_NE(std::string::npos, dom.find("<button id=\"approve\" type=\"submit\">Approve</button>")) << dom;
  EXPECT_NE(std::string::npos, dom.find("<td id=\"label\">&lt;script&gt;alert(1)&lt;/script&gt;</td>")) << dom;
  EXPECT_NE(std::string::npos, dom.find("<td id=\"did\">dev-1</td>"));
  EXPECT_EQ(std::string::npos, dom.find("<script>"));
  EXPECT_NE(std::string::npos, dom.find("action=\"/cli/approve\""));
}

TEST_F(BrowserTest, DashboardShowsDevicesPairsAndDocs) {
  auto h = Bearer(SignIn("dev-1", "Studio"));
  client().Post("/api/syncs", h, R"({"local_path":"/home/u/plan.md","google_doc_id":"doc1"})", "application/json");
  std::string id = Parse(client().Get("/api/syncs", h))["syncs"][0]["id"];
  client().Patch("/api/syncs/" + id, h, R"({"status":"paused","detail":"daemon stopped"})", "application/json");
  client().Post("/api/device/offline", h, "", "application/json");
  Control("POST", "/emulator/documents", {{"documentId", "doc1"}, {"title", "Plan"}, {"text", "Ship it & <celebrate>"}});
  std::string dom = DumpDom("/");
  for (const char* want : {"<td>Studio</td>", "<td class=\"offline\">offline</td>", "<td>/home/u/plan.md</td>",
                           "<td class=\"status\">paused</td>", "<td>daemon stopped</td>",
                           "Ship it &amp; &lt;celebrate&gt;", "<a href=\"#doc-doc1\">Plan</a>"}) {
    EXPECT_NE(std::string::npos, dom.find(want)) << want << "\n" << dom;
  }
  // Times in the browser's own form, not the stored UTC text.
  size_t at = dom.find("<time datetime=\"");
  ASSERT_NE(std::string::npos, at) << dom;
  size_t valueEnd = dom.find('"', at + 16);
  const std::string utc = dom.substr(at + 16, valueEnd - at - 16);
  const std::string shown = dom.substr(valueEnd + 2, dom.find("</time>", valueEnd) - valueEnd - 2);
  EXPECT_FALSE(shown.empty());
  EXPECT_NE(utc, shown);
}

}  // namespace
}  // namespace skrib::emulator::testing
