// The loopback server's workers: one thread per connection, up to a cap.
// Any local program can open connections to the port and leave them idle;
// with a fixed handful of workers, each such connection would hold one
// until its deadline, and the browser's real callback would wait behind
// them all.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace skrib::auth::detail {

class GrowingPool : public httplib::TaskQueue {
 public:
  // Past `cap` threads, connections wait for one that is done; each idle
  // connection is dropped after the server's keep-alive time-out.
  explicit GrowingPool(size_t cap) : cap_(cap) {}
  ~GrowingPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override;
  // Runs what is queued, then waits for every thread.
  void shutdown() override;

 private:
  void work();

  const size_t cap_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace skrib::auth::detail
