// The real skrib-emulator binary, as the demo and the end-to-end tests run it.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "doc_fixture.h"
#include "testutil/temp_dir.h"

namespace skrib::emulator::testing {
namespace {

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child Spawn(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  return Child{pid, fdopen(fds[0], "r")};
}

std::string FirstLine(FILE* f) {
  char buf[256] = {};
  if (!f || !fgets(buf, sizeof buf, f)) return "";
  std::string line = buf;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// The port of a base URL "http://127.0.0.1:PORT", or 0 when it is not one.
int PortOf(const std::string& base) {
  const std::string prefix = "http://127.0.0.1:";
  if (base.rfind(prefix, 0) != 0 || base.size() == prefix.size()) return 0;
  std::string digits = base.substr(prefix.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5) return 0;
  return std::stoi(digits);
}

int StopAndWait(Child& c) {
  kill(c.pid, SIGTERM);
  int status = 0;
  waitpid(c.pid, &status, 0);
  if (c.out) fclose(c.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(EmulatorBinaryTest, PrintsItsBaseUrlServesAndKeepsState) {
  skrib::testutil::TempDir dir;
  std::string binary = std::string(SKRIB_BINARY_DIR) + "/bin/skrib-emulator";
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary;
  std::string state = dir.path() + "/state.json";

  Child first = Spawn({binary, "--port", "0", "--state", state});
  std::string base = FirstLine(first.out);
  ASSERT_GT(PortOf(base), 0) << base;
  httplib::Client client("127.0.0.1", PortOf(base));
  auto created = client.Post("/emulator/documents", R"({"documentId":"kept","text":"hello"})", "application/json");
  ASSERT_TRUE(created);
  EXPECT_EQ(201, created->status);
  EXPECT_EQ(200, client.Get("/")->status);
  EXPECT_EQ(0, StopAndWait(first));

  Child second = Spawn({binary, "--port", "0", "--state", state});
  std::string base2 = FirstLine(second.out);
  ASSERT_GT(PortOf(base2), 0) << base2;
  httplib::Client client2("127.0.0.1", PortOf(base2));
  auto text = client2.Get("/emulator/documents/kept/text");
  ASSERT_TRUE(text);
  EXPECT_EQ("hello\n", text->body);
  EXPECT_EQ(0, StopAndWait(second));
}

TEST(EmulatorBinaryTest, RefusesBadFlags) {
  std::string binary = std::string(SKRIB_BINARY_DIR) + "/bin/skrib-emulator";
  for (const char* flag : {"--merge-style=middle", "--port=http"}) {
    SCOPED_TRACE(flag);
    Child c = Spawn({binary, flag});
    int status = 0;
    waitpid(c.pid, &status, 0);
    if (c.out) fclose(c.out);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(2, WEXITSTATUS(status));
  }
}

}  // namespace
}  // namespace skrib::emulator::testing
