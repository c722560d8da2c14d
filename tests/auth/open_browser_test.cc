/*
 * Runs OpenBrowser with PATH pointed at a temporary folder, so each test decides which opener can
 * be found. One test plants a script that records its arguments and waits for the record; the
 * other leaves the folder empty and expects an error. PATH belongs to the whole process, so it is
 * put back right after the call, before a failed assertion can leave the test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "auth/auth.h"
#include "base/atomic_file.h"
#include "testutil/temp_dir.h"

namespace skrib::auth {
namespace {

// The URL reaches the system opener as its one argument, untouched by any
// shell: a fake opener on PATH records how many arguments it got and what.
TEST(OpenBrowserTest, URLIsTheOnlyArgument) {
  testutil::TempDir dir;
  std::string record = dir.path() + "/args";
  // With PATH cut down to the test folder, the script needs the full path of mv. Moving the
  // finished record into place keeps the polling loop from reading half of it.
  std::string script = "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record + ".tmp'\n/bin/mv '" + record + ".tmp' '" +
                       record + "'\n";
  for (const char* name : {"open", "xdg-open"}) {
    std::string path = dir.path() + "/" + name;
    ASSERT_TRUE(WriteFileAtomic(path, script).has_value());
    chmod(path.c_str(), 0755);
  }
  const char* old_path = getenv("PATH");
  std::string saved = old_path ? old_path : "";
  setenv("PATH", dir.path().c_str(), 1);
  const std::string url = "https://b.example/cli/start?cb=x&label=a b;$(touch pwned)`id`";
  auto opened = OpenBrowser(url);
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();

  Result<std::string> got = Fail("not yet");
  // The opener may still be running when OpenBrowser returns, so this tries for about 5 seconds:
  // 500 times 10 ms.
  for (int i = 0; i < 500 && !got; ++i) {
    got = ReadFile(record);
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ("1|" + url, *got);
}

TEST(OpenBrowserTest, MissingOpenerIsAnError) {
  testutil::TempDir empty;
  const char* old_path = getenv("PATH");
  std::string saved = old_path ? old_path : "";
  setenv("PATH", empty.path().c_str(), 1);
  auto opened = OpenBrowser("https://b.example/");
  setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(opened.has_value());
  EXPECT_NE(std::string::npos, opened.error().message().find("executable file not found")) << opened.error().message();
}

}  // namespace
}  // namespace skrib::auth
