/*
 * Runs cancellation as a tree of shared states. Finish is the one way a context ends: it records
 * the error, wakes waiters and runs the callbacks, and a child ends through a callback registered
 * with its parent. A child owns its parent, while that callback, the cancel functions and the
 * timer hold weak pointers, so dropped contexts can go. One detached thread ends contexts at their
 * deadlines. Where both locks of a state are held, running is taken before mu.
 */
#include "base/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace skrib {

const Error ErrCanceled("context canceled");
const Error ErrDeadlineExceeded("context deadline exceeded");

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::optional<Error> err;
  std::optional<Clock::time_point> deadline;
  std::map<uint64_t, std::function<void()>> callbacks;
  uint64_t next_id = 1;
  // Held while callbacks run, so that unregistering waits for a run in
  // progress. Recursive: a callback may unregister itself or others.
  std::recursive_mutex running;
  // The parent and this context's registration with it.
  std::shared_ptr<State> parent;
  uint64_t parent_registration = 0;

  ~State();
};

namespace {

uint64_t AddCallback(Context::State& s, std::function<void()> f, bool& ran_now) {
  std::unique_lock lock(s.mu);
  if (s.done) {
    // f runs without mu held, since the callback NewChild registers locks this same mutex to read
    // err.
    lock.unlock();
    ran_now = true;
    f();
    return 0;
  }
  // Ids start at 1, which leaves 0 to mean nothing registered; RemoveCallback ignores it.
  uint64_t id = s.next_id++;
  s.callbacks.emplace(id, std::move(f));
  return id;
}

void RemoveCallback(Context::State& s, uint64_t id) {
  if (id == 0) return;
  // Blocks while another thread runs this context's callbacks, so a caller must not hold a lock
  // that one of them needs.
  std::lock_guard running(s.running);
  std::lock_guard lock(s.mu);
  s.callbacks.erase(id);
}

void Finish(const std::shared_ptr<Context::State>& s, const Error& err) {
  {
    std::lock_guard running(s->running);
    std::map<uint64_t, std::function<void()>> callbacks;
    {
      std::lock_guard lock(s->mu);
      // The first end wins: a cancel after the deadline leaves err at ErrDeadlineExceeded.
      if (s->done) return;
      s->done = true;
      s->err = err;
      // Swapped out so that the callbacks run without mu and may call Done or Err on this context.
      callbacks.swap(s->callbacks);
    }
    s->cv.notify_all();
    for (auto& [id, f] : callbacks) f();
  }
  // Unregister from the parent only after releasing our own run lock: a
  // parent finishing concurrently holds its run lock while it finishes us.
  std::shared_ptr<Context::State> parent;
  uint64_t registration = 0;
  {
    std::lock_guard lock(s->mu);
    // Moving the link out also leaves nothing for ~State to unregister.
    parent = std::move(s->parent);
    registration = s->parent_registration;
  }
  if (parent) RemoveCallback(*parent, registration);
}

// One thread serves every deadline in the process. It is never destroyed, so
// that contexts outliving static destruction stay safe.
class DeadlineTimer {
 public:
  static DeadlineTimer& Get() {
    static DeadlineTimer* timer = new DeadlineTimer();
    return *timer;
  }
  void Add(Context::Clock::time_point when, std::weak_ptr<Context::State> state) {
    std::lock_guard lock(mu_);
    // A context cancelled early keeps its entry until the deadline, when the loop finds it gone or
    // already done and Finish changes nothing.
    pending_.emplace(when, std::move(state));
    if (!thread_started_) {
      thread_started_ = true;
      std::thread([this] { Loop(); }).detach();
    }
    // Wakes the loop in case this deadline is earlier than the one it sleeps towards.
    cv_.notify_one();
  }

 private:
  void Loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (pending_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = pending_.begin();
      if (Context::Clock::now() < first->first) {
        cv_.wait_until(lock, first->first);
        continue;
      }
      std::weak_ptr<Context::State> weak = std::move(first->second);
      pending_.erase(first);
      // Released while callbacks run, because one may create a context with a deadline and so call
      // Add, which takes mu_.
      lock.unlock();
      if (auto state = weak.lock()) Finish(state, ErrDeadlineExceeded);
      lock.lock();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<Context::Clock::time_point, std::weak_ptr<Context::State>> pending_;
  bool thread_started_ = false;
};

std::shared_ptr<Context::State> NewChild(const std::shared_ptr<Context::State>& parent) {
  auto child = std::make_shared<Context::State>();
  if (!parent) return child;
  {
    std::lock_guard lock(parent->mu);
    child->deadline = parent->deadline;
  }
  // The parent stores the callback below, so a strong pointer to the parent would be a cycle, and
  // one to the child would keep it alive as long as the parent.
  std::weak_ptr<Context::State> weak = child;
  std::weak_ptr<Context::State> weak_parent = parent;
  bool ran_now = false;
  uint64_t id = AddCallback(
      *parent,
      [weak, weak_parent] {
        auto c = weak.lock();
        auto p = weak_parent.lock();
        if (!c) return;
        std::optional<Error> err;
        if (p) {
          std::lock_guard lock(p->mu);
          err = p->err;
        }
        Finish(c, err.value_or(ErrCanceled));
      },
      ran_now);
  // A callback that ran at once has already ended the child with the parent's error, so there is
  // no registration to keep.
  if (!ran_now) {
    std::lock_guard lock(child->mu);
    child->parent = parent;
    child->parent_registration = id;
  }
  return child;
}

}  // namespace

// A context dropped without being cancelled leaves no callback behind in a
// long-lived parent.
Context::State::~State() {
  if (parent) RemoveCallback(*parent, parent_registration);
}

struct Context::Registration::Impl {
  std::shared_ptr<State> state;
  uint64_t id = 0;
};

Context::Registration::Registration(Registration&&) noexcept = default;
Context::Registration& Context::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    if (impl_ && impl_->state) RemoveCallback(*impl_->state, impl_->id);
    impl_ = std::move(other.impl_);
  }
  return *this;
}
Context::Registration::~Registration() {
  if (impl_ && impl_->state) RemoveCallback(*impl_->state, impl_->id);
}

Context Context::Background() { return Context(nullptr); }

bool Context::Done() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mu);
  return state_->done;
}

std::optional<Error> Context::Err() const {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mu);
  return state_->err;
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

bool Context::WaitFor(Clock::duration timeout) const {
  if (!state_) {
    std::this_thread::sleep_for(timeout);
    return false;
  }
  std::unique_lock lock(state_->mu);
  // Returns the predicate's value, so an end that coincides with the timeout still counts as done.
  return state_->cv.wait_for(lock, timeout, [&] { return state_->done; });
}

void Context::Wait() const {
  if (!state_) {
    // The background context never ends.
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    // Never returns, so the null state_ is not reached below.
    cv.wait(lock, [] { return false; });
  }
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->done; });
}

Context::Registration Context::OnDone(std::function<void()> wake) const {
  Registration r;
  if (!state_) return r;  // never ends
  bool ran_now = false;
  // When the context has already ended, wake has run by the time this returns and id is 0, so
  // destroying the registration removes nothing.
  uint64_t id = AddCallback(*state_, std::move(wake), ran_now);
  r.impl_ = std::make_unique<Registration::Impl>();
  r.impl_->state = state_;
  r.impl_->id = id;
  return r;
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto child = NewChild(parent.state_);
  std::weak_ptr<Context::State> weak = child;
  // Holding this function does not keep the context alive; a second call, or one after the state
  // is gone, does nothing.
  CancelFunc cancel = [weak] {
    if (auto s = weak.lock()) Finish(s, ErrCanceled);
  };
  return {Context(child), cancel};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Context::Clock::time_point deadline) {
  auto child = NewChild(parent.state_);
  bool already_done = false;
  Context::Clock::time_point effective;
  {
    std::lock_guard lock(child->mu);
    // With the parent's deadline 5 s away and 10 s asked for, the child keeps 5 s.
    if (!child->deadline || deadline < *child->deadline) child->deadline = deadline;
    effective = *child->deadline;
    already_done = child->done;
  }
  if (!already_done) {
    // A deadline already past ends the child before it is returned, without the timer thread.
    if (Context::Clock::now() >= effective) {
      Finish(child, ErrDeadlineExceeded);
    } else {
      DeadlineTimer::Get().Add(effective, child);
    }
  }
  std::weak_ptr<Context::State> weak = child;
  CancelFunc cancel = [weak] {
    if (auto s = weak.lock()) Finish(s, ErrCanceled);
  };
  return {Context(child), cancel};
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Context::Clock::duration timeout) {
  return WithDeadline(parent, Context::Clock::now() + timeout);
}

}  // namespace skrib
