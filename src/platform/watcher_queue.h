// The queue between a watcher's reading thread and its consumer. Bounded:
// when the consumer falls far behind, further events are dropped and one
// ErrEventsLost is queued instead, as the kernel does with its own queue.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "platform/wakeup.h"
#include "platform/watcher.h"

namespace skrib::platform {

class WatchQueue {
 public:
  static Result<std::unique_ptr<WatchQueue>> Create(size_t capacity = 16384);

  void PushEvent(WatchEvent event);
  void PushError(const Error& error);
  // Ends the stream at once: pending items are dropped and Next answers
  // kClosed.
  void Close();
  // Ends the stream after the pending items (a watcher that stops on its own
  // still delivers the error that stopped it).
  void Finish();

  // Readable while an item is pending or the queue is closed.
  int fd() const { return ready_.fd(); }
  WatchItem Next();

 private:
  WatchQueue(Wakeup ready, size_t capacity) : ready_(std::move(ready)), capacity_(capacity) {}
  void Push(WatchItem item);

  Wakeup ready_;
  const size_t capacity_;
  std::mutex mu_;
  std::deque<WatchItem> items_;
  bool lost_ = false;  // an ErrEventsLost is queued for the current overflow
  bool finished_ = false;  // no more pushes; kClosed once the items are taken
};

}  // namespace skrib::platform
