// `make demo` as CI meets it: no terminal, and the binaries of this build
// instead of a Release build of their own.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "e2e/daemon_harness.h"
#include "testutil/run_process.h"

namespace skrib::e2e {
namespace {

TEST(DemoTest, ShowsTheFileAndTheDocBeforeAndAfterEachStep) {
  const std::string bin = SKRIB_BIN;
  const std::string build = bin.substr(0, bin.rfind("/bin/"));
  auto r = testutil::RunBinary("/bin/bash", {.args = {SKRIB_SOURCE_DIR "/scripts/demo.sh", build},
                                             .env = {{"SKRIB_API_BASE", std::nullopt},
                                                     {"SKRIB_DOCS_BASE", std::nullopt},
                                                     {"COLUMNS", "160"}},  // no wrapped lines to match
                                             .time_limit = 300s});
  ASSERT_FALSE(r.timed_out) << r.out << r.err;
  ASSERT_EQ(0, r.exit_status) << r.out << r.err;
  EXPECT_EQ("", r.err);
  const std::string& out = r.out;

  // Plain text into a pipe.
  EXPECT_EQ(std::string::npos, out.find('\033')) << out;

  for (const char* step : {"== 1. Sign this computer in\n", "== 2. Write a Markdown file", "== 3. Start the sync daemon",
                           "== 4. Edit the local file\n", "== 5. Edit the Doc", "== 6. Make conflicting edits",
                           "== 7. Stop the daemon\n"}) {
    EXPECT_NE(std::string::npos, out.find(step)) << step;
  }
  EXPECT_EQ(3u, Count(out, "\n   before\n"));
  EXPECT_EQ(1u, Count(out, "\n   before: a new file, no Doc yet\n"));
  EXPECT_EQ(5u, Count(out, "\n   after: "));
  EXPECT_LE(6u, Count(out, "   notes.md (file)"));

  // The first sync: the file's Markdown beside the Doc's structure.
  const size_t first = out.find("after: the Doc has the file's heading, list and code");
  ASSERT_NE(std::string::npos, first) << out;
  const std::string synced = out.substr(first, out.find("\n== ", first) - first);
  for (const char* line : {"   # Demo notes", "H1     Demo notes", "H2     To do", "list   • buy milk",
                           "list   • call Ana", "code   skrib run", "text   Written on this computer, in Markdown."}) {
    EXPECT_NE(std::string::npos, synced.find(line)) << line << "\n" << synced;
  }
  EXPECT_NE(std::string::npos, out.find("list   • water the plants")) << out;
  EXPECT_NE(std::string::npos, out.find("text   A paragraph typed in the Doc.")) << out;
  EXPECT_NE(std::string::npos, out.find("text   Written on this computer, in Markdown, edited in the Doc.")) << out;
  EXPECT_NE(std::string::npos, out.find("backed up first, to notes.md.bak:\n   | # Demo notes")) << out;

  // No Doc, device or pair IDs, no token, no dashboard once the emulator is
  // gone.
  size_t run = 0;
  for (size_t i = 0; i < out.size() && run < 32; ++i) {
    const char c = out[i];
    run = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ? run + 1 : 0;
  }
  EXPECT_LT(run, 32u) << "an ID-like run of letters and digits";
  EXPECT_EQ(std::string::npos, out.find("Dashboard")) << out;
}

}  // namespace
}  // namespace skrib::e2e
