/*
 * Checks a bounded WatchQueue at its two edges, overflow and the end of the stream. The tests push
 * items in, turn each taken item into a short word with Take, and use Readable to check that the
 * descriptor polls ready while Next has something to give and goes quiet once it is drained. The
 * end of the stream counts as something to give, and it is never used up.
 */
#include "platform/watcher_queue.h"

#include <poll.h>

#include <gtest/gtest.h>

namespace skrib::platform {
namespace {

bool Readable(int fd) {
  // The zero timeout makes this a probe: an empty queue gives false at once instead of hanging the
  // test.
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

std::string Take(WatchQueue& q) {
  WatchItem item = q.Next();
  switch (item.kind) {
    case WatchItem::Kind::kNone: return "none";
    case WatchItem::Kind::kClosed: return "closed";
    case WatchItem::Kind::kError: return item.error->Is(ErrEventsLost) ? "lost" : item.error->message();
    case WatchItem::Kind::kEvent: return item.event.path;
  }
  return "?";
}

TEST(WatchQueueTest, OverflowQueuesOneLossUntilTheConsumerHasSeenIt) {
  auto q = WatchQueue::Create(/*capacity=*/2);
  ASSERT_TRUE(q.has_value());
  EXPECT_FALSE(Readable((*q)->fd()));
  // Capacity 2 keeps a and b, while c and d collapse into a single loss queued behind them.
  for (const char* p : {"a", "b", "c", "d"}) (*q)->PushEvent({p, kOpWrite});
  EXPECT_TRUE(Readable((*q)->fd()));
  EXPECT_EQ("a", Take(**q));
  (*q)->PushEvent({"e", kOpWrite});  // still over: the loss is not yet seen
  EXPECT_EQ("b", Take(**q));
  EXPECT_EQ("lost", Take(**q));
  EXPECT_EQ("none", Take(**q));
  EXPECT_FALSE(Readable((*q)->fd()));
  // A later overflow is a loss of its own.
  for (const char* p : {"f", "g", "h"}) (*q)->PushEvent({p, kOpWrite});
  EXPECT_EQ("f", Take(**q));
  EXPECT_EQ("g", Take(**q));
  EXPECT_EQ("lost", Take(**q));
}

TEST(WatchQueueTest, CloseDropsPendingItemsButFinishDeliversThem) {
  struct Case {
    bool finish;
    std::vector<std::string> want;
  } cases[] = {
      {false, {"closed", "closed"}},
      {true, {"a", "broken", "closed", "closed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finish ? "finish" : "close");
    auto q = WatchQueue::Create();
    ASSERT_TRUE(q.has_value());
    (*q)->PushEvent({"a", kOpCreate});
    (*q)->PushError(Error("broken"));
    // Either call ends intake, so "late" appears in neither list.
    c.finish ? (*q)->Finish() : (*q)->Close();
    (*q)->PushEvent({"late", kOpCreate});
    std::vector<std::string> got;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_TRUE(Readable((*q)->fd()));
      got.push_back(Take(**q));
    }
    EXPECT_EQ(c.want, got);
    EXPECT_TRUE(Readable((*q)->fd()));
  }
}

}  // namespace
}  // namespace skrib::platform
