#include "skrib/program.h"

#include <iostream>
#include <thread>

#include "config/config.h"
#include "skrib/run.h"

namespace skrib::cli {

program::program(std::string apiOverride, Duration interval, Loop loop, std::chrono::milliseconds stopWait,
                 EndedHook onEnded)
    : apiOverride_(std::move(apiOverride)),
      interval_(interval),
      loop_(loop ? std::move(loop) : Loop([](const Context& ctx, const std::string& api, Duration d) {
              return runDaemon(ctx, api, d);
            })),
      stopWait_(stopWait),
      onEnded_(std::move(onEnded)) {}

program::~program() {
  if (cancel_) cancel_();
}

Result<void> program::Start() {
  auto creds = config::Load();
  if (!creds) return Fail(creds.error());
  if (!creds->has_value() || (*creds)->DeviceToken.empty()) return Fail(kNotLoggedIn);

  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel_ = cancel;
  done_ = std::make_shared<doneSignal>();
  // Detached: when the loop overruns Stop's wait, the process exits without
  // it. Everything the task uses is its own copy or shared with it.
  std::thread([ctx = ctx, loop = loop_, api = apiOverride_, interval = interval_, done = done_, onEnded = onEnded_] {
    auto r = loop(ctx, api, interval);
    if (!r && !r.error().Is(ErrLoopEndedShown)) std::cerr << "sync loop: " << r.error().message() << std::endl;
    bool onItsOwn;
    {
      std::lock_guard lock(done->mu);
      done->closed = true;
      done->failed = !r.has_value();
      onItsOwn = !done->stopping;
      done->cv.notify_all();
    }
    if (onItsOwn && onEnded) onEnded();
  }).detach();
  return Ok();
}

Result<void> program::Stop() {
  if (done_) {
    std::lock_guard lock(done_->mu);
    done_->stopping = true;
  }
  if (cancel_) cancel_();
  if (done_) {
    std::unique_lock lock(done_->mu);
    done_->cv.wait_for(lock, stopWait_, [&] { return done_->closed; });
  }
  return Ok();
}

bool program::failed() const {
  if (!done_) return false;
  std::lock_guard lock(done_->mu);
  return done_->failed;
}

bool program::ended() const {
  if (!done_) return true;
  std::lock_guard lock(done_->mu);
  return done_->closed;
}

}  // namespace skrib::cli
