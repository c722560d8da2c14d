// Waiting for the interrupt and termination signals on one thread, without
// handlers: the signals are blocked and taken with sigwait, so they never
// interrupt or end the process by themselves.
#pragma once

#include <signal.h>

namespace skrib::platform {

class TerminationSignals {
 public:
  // Blocks SIGINT and SIGTERM on the calling thread; threads it starts from
  // now on inherit the block. For the block to hold for the whole process,
  // no thread that leaves them unblocked may exist (call this first thing on
  // the main thread).
  TerminationSignals();
  // Restores the previous signal mask, unless a signal has been taken: then
  // the block stays, so that a second signal during the shutdown that
  // follows is ignored up to the process's exit.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Blocks until SIGINT or SIGTERM arrives (or is already pending) and
  // returns its number (-1 if the system refuses to wait).
  int Wait();

 private:
  sigset_t set_;
  sigset_t previous_;
  bool taken_ = false;
};

}  // namespace skrib::platform
