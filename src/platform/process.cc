/*
 * Spawns programs with clean signal settings and reaps them. RunProcess wires the child's output
 * to two pipes, drains both until they close, and only then waits for the exit status.
 * StartProcess leaves the streams alone and hands the wait to a detached thread.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/text.h"

extern char** environ;

namespace skrib::platform {

namespace {

// Takes the code posix_spawnp returns, since that call reports failure by its result and not
// through errno.
Error SpawnError(const std::string& program, int err) {
  if (err == ENOENT) return Error("exec: " + Quote(program) + ": executable file not found in $PATH");
  return Error("fork/exec " + program + ": " + std::strerror(err));
}

// The pointers refer into argv's own strings, so argv must outlive the result and stay unchanged.
// The closing null marks the end for exec.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Pipes whose ends are not inherited by other children (pipe2 is not on
// every platform).
int CloexecPipe(int fds[2]) {
  if (pipe(fds) != 0) return -1;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return 0;
}

// The daemon blocks SIGINT and SIGTERM to take them on its main thread; a
// child would inherit that mask and could then not be stopped, so children
// start with every signal unblocked and at its default action.
void ResetSignals(posix_spawnattr_t& attr) {
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// A child killed by SIGKILL (9) gives 137, as a shell would report it.
int ExitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Result<ProcessOutput> RunProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) return Fail("exec: no command");
  int out_pipe[2], err_pipe[2];
  if (CloexecPipe(out_pipe) != 0) return Fail(Error(std::string("pipe: ") + std::strerror(errno)));
  if (CloexecPipe(err_pipe) != 0) {
    // Saved first because close may overwrite errno.
    int e = errno;
    close(out_pipe[0]);
    close(out_pipe[1]);
    return Fail(Error(std::string("pipe: ") + std::strerror(e)));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 lose close-on-exec, so the child keeps 1 and 2 while the original pipe
  // ends vanish at exec.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // A child that reads its input sees end of file at once instead of waiting on the parent's.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  ResetSignals(attr);
  pid_t pid;
  auto args = ArgvPointers(argv);
  int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop its write ends, or the reads below would never see end of file and the
  // loop would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return Fail(SpawnError(argv[0], rc));
  }
  ProcessOutput result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buf[4096];
  // Both pipes are drained together: reading one to its end first could deadlock with a child
  // blocked on the other, full one.
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN, because a closed pipe may report only POLLHUP. A
      // finished entry holds -1, which poll skips.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  // Waiting comes after draining, since a child with unread output might never exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_status = ExitStatus(status);
  return result;
}

Result<void> StartProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) return Fail("exec: no command");
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  ResetSignals(attr);
  pid_t pid;
  auto args = ArgvPointers(argv);
  int rc = posix_spawnp(&pid, argv[0].c_str(), nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Fail(SpawnError(argv[0], rc));
  // Without this wait the finished child would remain a zombie. The thread copies pid, as the
  // caller's frame is gone by then, and its exit status is dropped.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Ok();
}

}  // namespace skrib::platform
