// The inotify side: which raw events become which operations, and that a
// file is reported only once its writer is done with it.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/waiter.h"
#include "platform/watcher.h"
#include "platform/watcher_inotify.h"
#include "testutil/temp_dir.h"

namespace skrib::platform {
namespace {

using namespace std::chrono_literals;

// One inotify event as the translator receives it, with the watched folder already resolved to a
// path; name is empty when the event concerns the folder itself.
struct Raw {
  uint32_t mask;
  std::string folder;
  std::string name;
};

// Turns an item into one comparable string. Lost events get a word of their own, because a queue
// overflow must be told apart from other errors.
std::string Show(const WatchItem& item) {
  if (item.kind == WatchItem::Kind::kError) return item.error->Is(ErrEventsLost) ? "lost" : "error";
  return OpsString(item.event.ops) + " " + item.event.path;
}

TEST(InotifyTranslatorTest, MapsRawEventsToOperations) {
  struct Case {
    const char* name;
    std::vector<Raw> raw;
    std::vector<std::string> want;
  };
  // The creation of a plain file yields nothing by itself; it is remembered and merged into the
  // later close as CREATE|WRITE. A delete or a move in either direction under that name drops the
  // memory, so a close that follows is only a WRITE. IN_IGNORED yields nothing but forgets the
  // files directly in its folder: ending /w drops b.md, while /w/sub/a.md is still reported as
  // created.
  const Case cases[] = {
      {"new file reported when its writer closes it",
       {{IN_CREATE, "/w", "a.md"}, {IN_CLOSE_WRITE, "/w", "a.md"}},
       {"CREATE|WRITE /w/a.md"}},
      {"in-place save", {{IN_CLOSE_WRITE, "/w", "a.md"}}, {"WRITE /w/a.md"}},
      {"new folder at once", {{IN_CREATE | IN_ISDIR, "/w", "sub"}}, {"CREATE /w/sub"}},
      {"renamed onto the name", {{IN_MOVED_TO, "/w", "a.md"}}, {"CREATE /w/a.md"}},
      {"renamed away", {{IN_MOVED_FROM, "/w", "a.md"}}, {"RENAME /w/a.md"}},
      {"removed", {{IN_DELETE, "/w", "a.md"}}, {"REMOVE /w/a.md"}},
      {"permissions", {{IN_ATTRIB, "/w", "a.md"}}, {"CHMOD /w/a.md"}},
      {"folder removed", {{IN_DELETE_SELF, "/w", ""}, {IN_IGNORED, "/w", ""}}, {"REMOVE /w"}},
      {"folder moved", {{IN_MOVE_SELF, "/w", ""}}, {"RENAME /w"}},
      {"folder unmounted", {{IN_UNMOUNT, "/w", ""}}, {"REMOVE /w"}},
      {"overflow", {{IN_Q_OVERFLOW, "", ""}}, {"lost"}},
      {"root folder", {{IN_MOVED_TO, "/", "a.md"}}, {"CREATE /a.md"}},
      {"created then removed before it was closed",
       {{IN_CREATE, "/w", "a.md"}, {IN_DELETE, "/w", "a.md"}, {IN_CLOSE_WRITE, "/w", "a.md"}},
       {"REMOVE /w/a.md", "WRITE /w/a.md"}},
      {"created, then another file renamed over it",
       {{IN_CREATE, "/w", "a.md"}, {IN_MOVED_TO, "/w", "a.md"}, {IN_CLOSE_WRITE, "/w", "a.md"}},
       {"CREATE /w/a.md", "WRITE /w/a.md"}},
      {"created, then moved away",
       {{IN_CREATE, "/w", "a.md"}, {IN_MOVED_FROM, "/w", "a.md"}, {IN_CLOSE_WRITE, "/w", "a.md"}},
       {"RENAME /w/a.md", "WRITE /w/a.md"}},
      {"the end of a watch forgets only its own files",
       {{IN_CREATE, "/w/sub", "a.md"},
        {IN_CREATE, "/w", "b.md"},
        {IN_IGNORED, "/w", ""},
        {IN_CLOSE_WRITE, "/w/sub", "a.md"},
        {IN_CLOSE_WRITE, "/w", "b.md"}},
       {"CREATE|WRITE /w/sub/a.md", "WRITE /w/b.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pending creations are kept in the translator, so each case starts with a new one.
    InotifyTranslator t;
    std::vector<std::string> got;
    for (const Raw& r : c.raw) {
      // Events that produce no item are skipped, which is how a case shows that something was held
      // back.
      if (auto item = t.Translate(r.mask, r.folder, r.name)) got.push_back(Show(*item));
    }
    EXPECT_EQ(c.want, got);
  }
}

// Takes every item queued before `sentinel`'s event, which inotify delivers
// in order, so what is missing was never raised.
std::vector<std::string> EventsUntil(Watcher& w, const std::string& sentinel) {
  Waiter waiter;
  waiter.Add(w.fd(), 0);
  std::vector<std::string> got;
  for (;;) {
    // The queue is read before any waiting, so items that have already arrived are drained first.
    WatchItem item = w.Next();
    if (item.kind == WatchItem::Kind::kNone) {
      auto ready = waiter.Wait(5s);
      // An empty result means five seconds passed in silence. The test then fails with what was
      // collected instead of hanging.
      if (!ready || ready->empty()) {
        ADD_FAILURE() << "no event for " << sentinel;
        return got;
      }
      continue;
    }
    if (item.kind != WatchItem::Kind::kEvent) {
      ADD_FAILURE() << "unexpected item";
      return got;
    }
    // The sentinel is left out of the result. Its creation and close arrive as one event, so
    // nothing of it remains for the next call.
    if (item.event.path == sentinel) return got;
    got.push_back(Show(item));
  }
}

TEST(InotifyWatcherTest, NothingIsReportedWhileTheWriterHoldsTheFile) {
  testutil::TempDir dir;
  const std::string existing = dir.path() + "/a.md", fresh = dir.path() + "/b.md";
  {
    // Written and closed before the watch exists, so this file's own creation is not among the
    // events.
    int fd = open(existing.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(5, write(fd, "old!\n", 5));
    close(fd);
  }
  auto w = NewWatcher();
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE((*w)->Add(dir.path()).has_value());

  // Half-way through an in-place save and through the writing of a new file.
  int in_place = open(existing.c_str(), O_WRONLY | O_TRUNC);
  // O_EXCL guarantees that the file is new, which the CREATE in the final expectation depends on.
  int created = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(in_place, 0);
  ASSERT_GE(created, 0);
  ASSERT_EQ(3, write(in_place, "# h", 3));
  ASSERT_EQ(3, write(created, "# h", 3));
  // Opened and closed at once, so it is reported while the other two files are still open. An
  // empty list up to this point shows that their writes were held back, not merely late.
  ASSERT_EQ(0, close(open((dir.path() + "/sentinel1").c_str(), O_WRONLY | O_CREAT, 0644)));
  EXPECT_EQ(std::vector<std::string>{}, EventsUntil(**w, dir.path() + "/sentinel1"));

  close(in_place);
  close(created);
  ASSERT_EQ(0, close(open((dir.path() + "/sentinel2").c_str(), O_WRONLY | O_CREAT, 0644)));
  // The order follows the two close calls above, not the opens. The existing file gives a plain
  // WRITE, while the new one has its creation merged in.
  EXPECT_EQ((std::vector<std::string>{"WRITE " + existing, "CREATE|WRITE " + fresh}),
            EventsUntil(**w, dir.path() + "/sentinel2"));
}

}  // namespace
}  // namespace skrib::platform
