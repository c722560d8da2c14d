#include "skrib/linked_pairs.h"

#include <gtest/gtest.h>

namespace skrib::cli {
namespace {

api::Sync Pair(std::string id, std::string path, std::string doc) {
  api::Sync pair;
  pair.ID = std::move(id);
  pair.LocalPath = std::move(path);
  pair.GoogleDocID = std::move(doc);
  return pair;
}

std::vector<std::string> IDs(const std::vector<api::Sync>& pairs) {
  std::vector<std::string> ids;
  for (const auto& p : pairs) ids.push_back(p.ID + " " + p.LocalPath);
  return ids;
}

TEST(SelectLinkedPairsTest, OnlyPairsLinkedHereAsListedAndEachIDAndFileOnce) {
  const std::vector<state::Link> links = {
      {"s1", "/home/u/notes/a.md", "d1"},
      {"s2", "/home/u/notes/b.md", "d2"},
      {"s3", "/home/u/notes/a.md", "d3"},  // an earlier version's second pair of one file
      // Two paths bound to one file: a link to it, and the file itself.
      {"s4", "/home/u/notes/alias.md", "d4", "", "/home/u/notes/c.md"},
      {"s5", "/home/u/notes/c.md", "d5", "", "/home/u/notes/c.md"},
  };
  struct Case {
    std::string name;
    std::vector<api::Sync> listed;
    std::vector<std::string> kept, notLinked;
    std::vector<std::string> refused;  // "ID detail reportable"
  } cases[] = {
      {"linked pairs keep their list order",
       {Pair("s2", "/home/u/notes/b.md", "d2"), Pair("s1", "/home/u/notes/a.md", "d1")},
       {"s2 /home/u/notes/b.md", "s1 /home/u/notes/a.md"}, {}, {}},
      {"not linked here at all",
       {Pair("x", "/home/u/.bashrc", "d"), Pair("y", "notes/rel.md", "d"), Pair("z", "/home/u/notes/../.ssh/id", "d")},
       {}, {"x /home/u/.bashrc", "y notes/rel.md", "z /home/u/notes/../.ssh/id"}, {}},
      {"a linked ID with another path or Doc",
       {Pair("s1", "/home/u/.ssh/authorized_keys", "d1"), Pair("s2", "/home/u/notes/b.md", "evil")},
       {}, {"s1 /home/u/.ssh/authorized_keys", "s2 /home/u/notes/b.md"}, {}},
      {"an ID listed twice",
       {Pair("s1", "/home/u/notes/a.md", "d1"), Pair("s1", "/home/u/notes/a.md", "d1"),
        Pair("s1", "/home/u/.bashrc", "d1")},
       {"s1 /home/u/notes/a.md"}, {},
       {"s1 sync ID \"s1\" is listed twice; only its first entry syncs 0",
        "s1 sync ID \"s1\" is listed twice; only its first entry syncs 0"}},
      {"one file listed by two linked pairs",
       {Pair("s3", "/home/u/notes/a.md", "d3"), Pair("s1", "/home/u/notes/a.md", "d1")},
       {"s3 /home/u/notes/a.md"}, {}, {"s1 the file already syncs with pair \"s3\" 1"}},
      {"one file reached by two paths",
       {Pair("s4", "/home/u/notes/alias.md", "d4"), Pair("s5", "/home/u/notes/c.md", "d5")},
       {"s4 /home/u/notes/alias.md"}, {}, {"s5 the file already syncs with pair \"s4\" 1"}},
      {"a pair not linked here takes no file from one that is",
       {Pair("x", "/home/u/notes/a.md", "dx"), Pair("s1", "/home/u/notes/a.md", "d1")},
       {"s1 /home/u/notes/a.md"}, {"x /home/u/notes/a.md"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pairSelection s = selectLinkedPairs(c.listed, links);
    EXPECT_EQ(c.kept, IDs(s.kept));
    EXPECT_EQ(c.notLinked, IDs(s.notLinked));
    std::vector<std::string> refused;
    for (const auto& r : s.refused) refused.push_back(r.pair.ID + " " + r.detail + " " + (r.reportable ? "1" : "0"));
    EXPECT_EQ(c.refused, refused);
    // Each kept pair carries the file its link binds it to.
    for (const auto& kept : s.kept) {
      for (const auto& link : links) {
        if (link.SyncID == kept.ID && !link.RealPath.empty()) {
          EXPECT_EQ(link.RealPath, kept.RealPath);
        }
      }
    }
  }
}

}  // namespace
}  // namespace skrib::cli
