// The run operation with real signals, in a child process of its own so that
// signals and the signal mask stay out of the test runner.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/service.h"

namespace skrib::platform {
namespace {

void Say(int fd, const std::string& line) {
  std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
}

struct Script {
  bool fail_start = false;
  bool signal_during_start = false;  // Start itself raises SIGTERM
  const char* stop_error = nullptr;
};

// Reports each call on `fd`; Stop also raises two more signals, which must
// change nothing.
class ScriptedAdapter : public ServiceAdapter {
 public:
  ScriptedAdapter(int fd, Script script) : fd_(fd), script_(script) {}
  Result<void> Start() override {
    if (script_.signal_during_start) kill(getpid(), SIGTERM);
    Say(fd_, "start");
    if (script_.fail_start) return Fail("not logged in");
    return Ok();
  }
  Result<void> Stop() override {
    Say(fd_, "stop");
    kill(getpid(), SIGTERM);
    kill(getpid(), SIGINT);
    if (script_.stop_error) return Fail(script_.stop_error);
    return Ok();
  }

 private:
  int fd_;
  Script script_;
};

// Run is the same for every realisation; this one does nothing else.
class BareService : public ServiceManager {
 public:
  Result<void> Install() override { return Ok(); }
  Result<void> Uninstall() override { return Ok(); }
  Result<void> Start() override { return Ok(); }
  Result<void> Stop() override { return Ok(); }
  Result<void> Restart() override { return Ok(); }
  Result<ServiceStatus> Status() override { return ServiceStatus::kStopped; }
};

[[noreturn]] void Child(int fd, Script script) {
  ScriptedAdapter adapter(fd, script);
  BareService service;
  auto result = service.Run(adapter);
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  Say(fd, std::string("returned ") + (result ? "ok" : result.error().message()) +
              (sigismember(&mask, SIGTERM) ? ", signals blocked" : ", signals unblocked"));
  _exit(0);
}

// The next piece of what arrives on `fd` within `limit`: empty when nothing
// came, or at end of file (then *eof is set).
std::string ReadSome(int fd, std::chrono::milliseconds limit, bool* eof) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return "";
  char buf[256];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) {
    *eof = true;
    return "";
  }
  return std::string(buf, static_cast<size_t>(n));
}

TEST(ServiceRunTest, StartThenSignalThenStop) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    Script script;
    int signal;  // sent by the test once Start has returned; 0: none
    const char* want;
  };
  const Case cases[] = {
      {"termination", {}, SIGTERM, "start\nstop\nreturned ok, signals blocked\n"},
      {"interrupt, Stop's error returned", {.stop_error = "stop failed"}, SIGINT,
       "start\nstop\nreturned stop failed, signals blocked\n"},
      {"signal while starting", {.signal_during_start = true}, 0, "start\nstop\nreturned ok, signals blocked\n"},
      {"Start fails", {.fail_start = true}, 0, "start\nreturned not logged in, signals unblocked\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int report[2];
    ASSERT_EQ(0, pipe(report));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(report[0]);
      Child(report[1], c.script);
    }
    close(report[1]);
    bool eof = false;
    std::string got;
    if (c.signal) {
      while (!eof && got.find("start\n") == std::string::npos) {
        std::string more = ReadSome(report[0], 10s, &eof);
        if (more.empty()) break;
        got += more;
      }
      // Nothing more until the signal: Run waits for it.
      got += ReadSome(report[0], 100ms, &eof);
      EXPECT_EQ("start\n", got);
      kill(pid, c.signal);
    }
    while (!eof) {
      std::string more = ReadSome(report[0], 10s, &eof);
      if (more.empty() && !eof) break;  // stuck: give up
      got += more;
    }
    close(report[0]);
    kill(pid, SIGKILL);  // in case it is stuck; harmless once it has exited
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_EQ(c.want, got);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "exit status");
  }
}

}  // namespace
}  // namespace skrib::platform
