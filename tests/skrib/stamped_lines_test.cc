#include "skrib/stamped_lines.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

namespace skrib::cli {
namespace {

TEST(StampedLinesTest, EveryLineStartsWithItsTime) {
  std::ostringstream sink;
  auto at = std::chrono::system_clock::from_time_t(1740837909);  // 2025-03-01T14:05:09Z
  stampedLines stamps(sink.rdbuf(), [&] { return at; });
  std::ostream out(&stamps);
  const std::string t = isoTime(at);
  out << "• a.md: " << "pushed to the Doc" << std::endl;
  out << "two\nlines\n" << std::flush;
  out << "part";
  EXPECT_EQ(t + " • a.md: pushed to the Doc\n" + t + " two\n" + t + " lines\n" + t + " part", sink.str());
}

TEST(StampedLinesTest, TheTimeIsISO8601WithItsOffset) {
  std::string t = isoTime(std::chrono::system_clock::now());
  const std::string shape = "dddd-dd-ddTdd:dd:dd+dd:dd";
  ASSERT_EQ(shape.size(), t.size()) << t;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd') {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(t[i]))) << t;
    } else if (shape[i] == '+') {
      EXPECT_TRUE(t[i] == '+' || t[i] == '-') << t;
    } else {
      EXPECT_EQ(shape[i], t[i]) << t;
    }
  }
}

}  // namespace
}  // namespace skrib::cli
