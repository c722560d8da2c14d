#include "platform/signals.h"

#include <pthread.h>

#include <cerrno>

namespace skrib::platform {

TerminationSignals::TerminationSignals() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set_, &previous_);
}

TerminationSignals::~TerminationSignals() {
  if (!taken_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int TerminationSignals::Wait() {
  int signo = 0;
  // sigwait returns an error number rather than setting errno; POSIX does not
  // list EINTR among them, but some systems return it.
  int rc;
  while ((rc = sigwait(&set_, &signo)) == EINTR) {
  }
  taken_ = true;
  return rc == 0 ? signo : -1;
}

}  // namespace skrib::platform
