// The service adapter of `skrib run`: Start checks the sign-in and starts the
// daemon loop on a task of its own; Stop cancels it and waits for it to end,
// at most 12 seconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/context.h"
#include "base/duration.h"
#include "platform/service.h"

namespace skrib::cli {

class program : public platform::ServiceAdapter {
 public:
  // The loop Start runs; runDaemon unless a test gives another.
  using Loop = std::function<Result<void>(const Context& ctx, const std::string& apiOverride, Duration interval)>;

  // Called on the loop's task when the loop has ended on its own (not by
  // Stop); the real service raises the termination signal with it, so the
  // process ends rather than idling with nothing to do.
  using EndedHook = std::function<void()>;

  program(std::string apiOverride, Duration interval, Loop loop = nullptr,
          std::chrono::milliseconds stopWait = std::chrono::seconds(12), EndedHook onEnded = nullptr);
  ~program() override;

  // Fails when the credentials cannot be loaded, or with "not logged in —
  // run: skrib login"; otherwise starts the loop and returns at once. A loop
  // that fails prints "sync loop: " and its error on standard error.
  Result<void> Start() override;
  // Cancels the loop and waits until it has ended or the wait has run out.
  // Never fails.
  Result<void> Stop() override;

  // True once the loop has ended, on whatever way out.
  bool ended() const;
  // True when the loop ended with an error: the process exits with status 1,
  // so the service manager shows it and starts it again.
  bool failed() const;

 private:
  struct doneSignal {
    mutable std::mutex mu;
    std::condition_variable cv;
    bool closed = false;
    bool failed = false;
    bool stopping = false;  // Stop has been called
  };

  const std::string apiOverride_;
  const Duration interval_;
  Loop loop_;
  const std::chrono::milliseconds stopWait_;
  EndedHook onEnded_;
  CancelFunc cancel_;
  std::shared_ptr<doneSignal> done_;
};

}  // namespace skrib::cli
