// The permission bits of a file, for tests that check what mode a write left.
#pragma once

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

namespace skrib::testutil {

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
  return st.st_mode & 07777;
}

}  // namespace skrib::testutil
