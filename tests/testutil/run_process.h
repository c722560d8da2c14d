// Running a built binary from a test: with arguments, changes to the
// environment, optional standard input and a time limit, capturing both output
// streams and the exit status. RunBinary runs one process to its end; Child
// starts one in the background for tests that talk to it while it runs (wait
// for a line, send a signal, then collect what it printed).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace skrib::testutil {

struct RunOptions {
  std::vector<std::string> args{};  // after the program name
  // Variables to set; std::nullopt removes one. The rest of the test's own
  // environment is passed on.
  std::map<std::string, std::optional<std::string>> env{};
  // Written to the child's standard input, which is then closed; without it
  // the child reads /dev/null.
  std::optional<std::string> stdin_data{};
  std::string cwd{};  // empty: the test's own working folder
  // RunBinary and Child::Wait kill the child (SIGKILL) when it runs longer.
  std::chrono::milliseconds time_limit{30000};
};

struct RunResult {
  int exit_status = -1;  // the exit code; 128 + n when killed by signal n
  bool timed_out = false;
  std::string out;
  std::string err;
};

// A child process with its output captured as it arrives. The destructor kills
// and reaps a child that is still running.
class Child {
 public:
  enum class Stream { kOut, kErr };

  // Starts `program` (a path; PATH is not searched). Throws std::runtime_error
  // when it cannot be started, which fails the test that called it.
  Child(const std::string& program, const RunOptions& options) : time_limit_(options.time_limit) {
    int in_pipe[2] = {-1, -1}, out_pipe[2], err_pipe[2];
    if (options.stdin_data) OpenPipe(in_pipe);
    OpenPipe(out_pipe);
    OpenPipe(err_pipe);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.stdin_data) {
      posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

    std::vector<std::string> argv_store{program};
    argv_store.insert(argv_store.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_store = Environment(options.env);
    auto argv = Pointers(argv_store);
    auto envp = Pointers(env_store);
    // The child starts with default signal handling and nothing blocked,
    // whatever the test process has set up (it ignores SIGPIPE, below).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (options.stdin_data) close(in_pipe[0]);
    if (rc != 0) {
      close(out_pipe[0]);
      close(err_pipe[0]);
      if (options.stdin_data) close(in_pipe[1]);
      throw std::runtime_error("spawn " + program + ": " + std::strerror(rc));
    }
    readers_.emplace_back([this, fd = out_pipe[0]] { Drain(fd, out_); });
    readers_.emplace_back([this, fd = err_pipe[0]] { Drain(fd, err_); });
    if (options.stdin_data) {
      // A child that exits without reading must not kill the test with
      // SIGPIPE.
      signal(SIGPIPE, SIG_IGN);
      // A thread of its own, so a child that writes a lot before it reads
      // cannot deadlock against us.
      readers_.emplace_back([fd = in_pipe[1], data = *options.stdin_data] {
        size_t off = 0;
        while (off < data.size()) {
          ssize_t n = write(fd, data.data() + off, data.size() - off);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          off += static_cast<size_t>(n);
        }
        close(fd);
      });
    }
  }

  ~Child() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      Reap(std::chrono::hours(1));
    }
    StopReaders();
  }

  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // Waits until `needle` has appeared in the stream; false when the time runs
  // out or the child closed the stream without printing it.
  bool WaitForOutput(std::string_view needle, std::chrono::milliseconds timeout, Stream stream = Stream::kOut) {
    std::unique_lock lock(mu_);
    Buffer& b = stream == Stream::kOut ? out_ : err_;
    return cv_.wait_for(lock, timeout, [&] { return b.text.find(needle) != std::string::npos || b.closed; }) &&
           b.text.find(needle) != std::string::npos;
  }

  std::string Out() const {
    std::lock_guard lock(mu_);
    return out_.text;
  }
  std::string Err() const {
    std::lock_guard lock(mu_);
    return err_.text;
  }

  void Signal(int sig) {
    if (!reaped_) kill(pid_, sig);
  }

  // Waits for the child to end, killing it once `timeout` has passed (the
  // time limit of the options by default), and returns what it printed.
  RunResult Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    RunResult result;
    if (!reaped_) result.timed_out = !Reap(timeout.value_or(time_limit_));
    if (result.timed_out) {
      kill(pid_, SIGKILL);
      Reap(std::chrono::hours(1));
    }
    StopReaders();
    result.exit_status = status_;
    std::lock_guard lock(mu_);
    result.out = out_.text;
    result.err = err_.text;
    return result;
  }

 private:
  struct Buffer {
    std::string text;
    bool closed = false;
  };

  static void OpenPipe(int fds[2]) {
    if (pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  }

  static std::vector<std::string> Environment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      std::string name(entry.substr(0, entry.find('=')));
      if (!changes.contains(name)) env.emplace_back(entry);
    }
    for (const auto& [name, value] : changes) {
      if (value) env.push_back(name + "=" + *value);
    }
    return env;
  }

  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
  }

  // Reads until end of stream, or until told to stop: a grandchild that
  // inherited the pipe (a browser opener, say) may keep it open long after
  // the child has ended.
  void Drain(int fd, Buffer& buffer) {
    char buf[4096];
    while (!stop_readers_) {
      pollfd p{fd, POLLIN, 0};
      int r = poll(&p, 1, 50);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard lock(mu_);
      buffer.text.append(buf, static_cast<size_t>(n));
      cv_.notify_all();
    }
    close(fd);
    std::lock_guard lock(mu_);
    buffer.closed = true;
    cv_.notify_all();
  }

  // True when the child ended within `timeout`.
  bool Reap(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        return true;
      }
      if (r < 0 && errno != EINTR) {
        reaped_ = true;
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Gives the readers a moment to take the last output, then stops them.
  void StopReaders() {
    {
      std::unique_lock lock(mu_);
      cv_.wait_for(lock, std::chrono::seconds(2), [&] { return out_.closed && err_.closed; });
    }
    stop_readers_ = true;
    for (auto& t : readers_) {
      if (t.joinable()) t.join();
    }
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  std::chrono::milliseconds time_limit_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  Buffer out_;
  Buffer err_;
  std::atomic<bool> stop_readers_{false};
  std::vector<std::thread> readers_;
};

// Runs `program` to its end (or its time limit) and returns what it printed.
inline RunResult RunBinary(const std::string& program, const RunOptions& options = {}) {
  Child child(program, options);
  return child.Wait();
}

}  // namespace skrib::testutil
