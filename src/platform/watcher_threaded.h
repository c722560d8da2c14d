// What the inotify and kqueue watchers share (package-private): a reading
// thread that feeds a WatchQueue, a stop signal for it, and the close and
// end-on-error rules of the Watcher interface.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/wakeup.h"
#include "platform/watcher.h"
#include "platform/watcher_queue.h"

namespace skrib::platform::detail {

class ThreadedWatcher : public Watcher {
 public:
  // The stop signal and the queue, made before the kernel object so that a
  // failure leaves nothing behind.
  struct Parts {
    Wakeup stop;
    std::unique_ptr<WatchQueue> queue;
  };
  static Result<Parts> MakeParts();

  int fd() const final { return queue_->fd(); }
  WatchItem Next() final { return queue_->Next(); }
  void Close() final;

 protected:
  explicit ThreadedWatcher(Parts parts) : stop_(std::move(parts.stop)), queue_(std::move(parts.queue)) {}
  // The reading thread uses the derived object: a derived class starts it at
  // the end of its constructor and calls Close at the start of its
  // destructor.
  void StartReading();
  // Runs on the reading thread until stop_ is raised or it ends on an error.
  virtual void ReadLoop() = 0;
  // Called by Close once the reading thread has ended.
  virtual void ReleaseKernelWatches() = 0;

  // With mu_ held: fails once the watcher has ended.
  Result<void> CheckOpen() const;
  // The reading thread cannot go on: report why and end the stream.
  void EndWithError(const std::string& message);

  Wakeup stop_;
  std::unique_ptr<WatchQueue> queue_;
  std::mutex mu_;  // guards the derived class's watch tables and the flags here

 private:
  bool closed_ = false;
  bool ended_ = false;  // closed, or stopped on its own
  std::thread reader_;
};

}  // namespace skrib::platform::detail
