#include "platform/watcher_queue.h"

namespace skrib::platform {

const Error ErrEventsLost("watch queue overflowed; events were lost");

std::string OpsString(unsigned ops) {
  static constexpr struct {
    WatchOp op;
    const char* name;
  } kNames[] = {{kOpCreate, "CREATE"}, {kOpWrite, "WRITE"}, {kOpRemove, "REMOVE"},
                {kOpRename, "RENAME"}, {kOpChmod, "CHMOD"}};
  std::string out;
  for (const auto& n : kNames) {
    if ((ops & n.op) == 0) continue;
    if (!out.empty()) out += '|';
    out += n.name;
  }
  return out;
}

Result<std::unique_ptr<WatchQueue>> WatchQueue::Create(size_t capacity) {
  auto ready = Wakeup::Create();
  if (!ready) return Fail(ready.error());
  return std::unique_ptr<WatchQueue>(new WatchQueue(std::move(*ready), capacity));
}

void WatchQueue::PushEvent(WatchEvent event) {
  WatchItem item;
  item.kind = WatchItem::Kind::kEvent;
  item.event = std::move(event);
  Push(std::move(item));
}

void WatchQueue::PushError(const Error& error) {
  WatchItem item;
  item.kind = WatchItem::Kind::kError;
  item.error = error;
  Push(std::move(item));
}

void WatchQueue::Push(WatchItem item) {
  {
    std::lock_guard lock(mu_);
    if (finished_) return;
    if (items_.size() >= capacity_) {
      if (lost_) return;
      lost_ = true;
      item = WatchItem{WatchItem::Kind::kError, {}, ErrEventsLost};
    }
    items_.push_back(std::move(item));
  }
  ready_.Set();
}

void WatchQueue::Close() {
  {
    std::lock_guard lock(mu_);
    finished_ = true;
    items_.clear();
  }
  ready_.Set();
}

void WatchQueue::Finish() {
  {
    std::lock_guard lock(mu_);
    finished_ = true;
  }
  ready_.Set();
}

WatchItem WatchQueue::Next() {
  // Clear before looking, so a push racing with this call leaves the flag
  // raised for its item.
  ready_.Clear();
  std::lock_guard lock(mu_);
  if (items_.empty()) {
    if (!finished_) return WatchItem{};
    ready_.Set();  // the end stays visible to every later wait
    return WatchItem{WatchItem::Kind::kClosed, {}, std::nullopt};
  }
  WatchItem item = std::move(items_.front());
  items_.pop_front();
  // Once the consumer has seen the loss it looks at everything again, so a
  // later overflow needs an error of its own.
  if (item.kind == WatchItem::Kind::kError && item.error->Is(ErrEventsLost)) lost_ = false;
  if (!items_.empty() || finished_) ready_.Set();
  return item;
}

}  // namespace skrib::platform
