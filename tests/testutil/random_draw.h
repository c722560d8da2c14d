// Random draws for tests whose bounds come from what a run measured.
#pragma once

#include <gtest/gtest.h>

#include <random>

namespace skrib::testutil {

// A whole number from [lo, hi]. A backwards range (a bound measured on a
// machine faster or slower than the test expected) fails the test loudly and
// draws `lo`, instead of the undefined behaviour the standard distribution
// has for it.
template <class Rng>
int DrawBetween(Rng& rng, int lo, int hi) {
  if (lo > hi) {
    ADD_FAILURE() << "random draw from a backwards range [" << lo << ", " << hi << "]";
    return lo;
  }
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

}  // namespace skrib::testutil
