/*
 * Checks that an Error has a text and a separate identity, and that Wrap builds a chain in which
 * Is finds each wrapped error. Comparing texts is no substitute for Is.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace skrib {
namespace {

const Error kSentinel("unauthorized: device removed");

TEST(ErrorTest, WrapReplacesEveryPlaceholderAndKeepsIdentity) {
  Error wrapped = Error::Wrap("could not list syncs: %w", kSentinel);
  EXPECT_EQ("could not list syncs: unauthorized: device removed", wrapped.message());
  EXPECT_TRUE(wrapped.Is(kSentinel));
  // Both placeholders receive the full text of the wrapped error, and Is reaches the inner wrapper
  // as well as the sentinel at the root.
  Error twice = Error::Wrap("sync loop: %w (%w)", wrapped);
  EXPECT_EQ("sync loop: could not list syncs: unauthorized: device removed (could not list syncs: "
            "unauthorized: device removed)",
            twice.message());
  EXPECT_TRUE(twice.Is(kSentinel));
  EXPECT_TRUE(twice.Is(wrapped));
}

// Two errors built from equal text stay distinct, while a copy shares the identity of its source.
TEST(ErrorTest, SameTextIsNotSameIdentity) {
  Error lookalike("unauthorized: device removed");
  EXPECT_FALSE(lookalike.Is(kSentinel));
  Error copy = kSentinel;
  EXPECT_TRUE(copy.Is(kSentinel));
  EXPECT_EQ(nullptr, kSentinel.cause());
}

// The lone percent sign stays as it is, and the cause is kept although the text does not show it.
TEST(ErrorTest, FormatWithoutPlaceholderKeepsCauseOnly) {
  Error e = Error::Wrap("prefix 100%", kSentinel);
  EXPECT_EQ("prefix 100%", e.message());
  ASSERT_NE(nullptr, e.cause());
  EXPECT_TRUE(e.Is(kSentinel));
}

}  // namespace
}  // namespace skrib
