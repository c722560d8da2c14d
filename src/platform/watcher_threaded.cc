#include "platform/watcher_threaded.h"

namespace skrib::platform::detail {

Result<ThreadedWatcher::Parts> ThreadedWatcher::MakeParts() {
  auto stop = Wakeup::Create();
  if (!stop) return Fail(stop.error());
  auto queue = WatchQueue::Create();
  if (!queue) return Fail(queue.error());
  return Parts{std::move(*stop), std::move(*queue)};
}

void ThreadedWatcher::StartReading() {
  reader_ = std::thread([this] { ReadLoop(); });
}

void ThreadedWatcher::Close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = ended_ = true;
  }
  stop_.Set();
  if (reader_.joinable()) reader_.join();
  ReleaseKernelWatches();
  queue_->Close();
}

Result<void> ThreadedWatcher::CheckOpen() const {
  if (ended_) return Fail("watcher closed");
  return Ok();
}

void ThreadedWatcher::EndWithError(const std::string& message) {
  {
    std::lock_guard lock(mu_);
    ended_ = true;
  }
  queue_->PushError(Error(message));
  queue_->Finish();
}

}  // namespace skrib::platform::detail
