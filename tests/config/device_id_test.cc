#include <gtest/gtest.h>

#include <set>

#include "config/config.h"

namespace skrib::config {
namespace {

// Version digit 4 at index 14, variant digit 8, 9, a or b at index 19. Many
// draws, so a wrong mask on a random byte shows up.
bool IsUUIDForm(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    bool hex = (id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f');
    if (dash ? id[i] != '-' : !hex) return false;
  }
  return true;
}

TEST(GenerateDeviceIDTest, RandomVersion4UUIDs) {
  std::set<std::string> seen;
  std::set<char> variants;
  for (int i = 0; i < 200; ++i) {
    auto id = GenerateDeviceID();
    ASSERT_TRUE(id.has_value()) << id.error().message();
    ASSERT_TRUE(IsUUIDForm(*id)) << *id;
    ASSERT_EQ('4', (*id)[14]) << *id;
    ASSERT_NE(std::string_view("89ab").find((*id)[19]), std::string_view::npos) << *id;
    variants.insert((*id)[19]);
    seen.insert(*id);
  }
  EXPECT_EQ(200u, seen.size());
  EXPECT_EQ(4u, variants.size()) << "the variant digit takes all of 8, 9, a, b";
}

}  // namespace
}  // namespace skrib::config
