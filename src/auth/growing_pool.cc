/*
 * Runs queued jobs on threads that are started on demand and kept until shutdown. One mutex guards
 * the queue, the idle count and the stop flag; a worker releases it while its job runs.
 */
#include "auth/growing_pool.h"

namespace skrib::auth::detail {

void GrowingPool::enqueue(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  jobs_.push_back(std::move(fn));
  // Counts waiting jobs, not just this one: with one idle worker and two jobs queued, a second
  // thread is started.
  if (jobs_.size() > idle_ && threads_.size() < cap_) {
    threads_.emplace_back([this] { work(); });
  } else {
    cv_.notify_one();
  }
}

void GrowingPool::shutdown() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // Only the server's own thread enqueues, and it has stopped doing so.
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void GrowingPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    // Reached only when stopping, since the wait ends early only for a job; queued jobs are
    // therefore finished first.
    if (jobs_.empty()) return;
    auto fn = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    fn();
    lock.lock();
  }
}

}  // namespace skrib::auth::detail
