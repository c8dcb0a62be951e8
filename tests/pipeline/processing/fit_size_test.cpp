#include "pipeline/processing/fit_size.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

struct FitCase {
  int width, height, boxWidth, boxHeight;
  PictureSize expected;
};

TEST(FitSize, Table) {
  const FitCase cases[] = {
      {3000, 2000, 800, 600, {800, 533}},  // 2000 / (3000 / 800) = 533.33
      {3000, 2000, 800, 0, {800, 533}},    // one side 0: the box is square
      {2000, 3000, 800, 0, {533, 800}},
      {3000, 2000, 0, 800, {800, 533}},
      {640, 480, 800, 600, {640, 480}},   // never enlarges
      {800, 533, 780, 580, {780, 520}},   // 533 / (800 / 780) = 519.68
      {3000, 2000, -5, 600, {600, 400}},  // a negative side counts as 0
      {3000, 2000, 800, -1, {800, 533}},
      {4, 5, 2, 9, {2, 2}},  // 5 / (4 / 2) = 2.5 rounds to even 2
      {4, 7, 2, 9, {2, 4}},  // 3.5 rounds to even 4
      {5, 4, 9, 2, {2, 2}},  // the same halves in the second step
      {7, 4, 9, 2, {4, 2}},
      // Exactly 7.5, 7.5 and 108.5 on paper, but 6 / 5 and 14 / 3 and 10 / 7 are inexact: in
      // extended precision the quotients land just below or above the half, in double
      // precision on the other side or on it.
      {6, 9, 5, 100, {5, 7}},
      {14, 35, 3, 100, {3, 8}},
      {10, 155, 7, 1000, {7, 109}},
      {9, 6, 100, 5, {7, 5}},
      {1000, 1, 10, 10, {10, 1}},  // 0.01 becomes at least 1
      {1, 1000, 10, 10, {1, 10}},
      {3000, 2000, 0, 0, {0, 0}},  // no room at all
      {0, 0, 800, 600, {0, 0}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << " x " << c.height << " into " << c.boxWidth << " x " << c.boxHeight);
    const PictureSize got = FitSize(c.width, c.height, c.boxWidth, c.boxHeight);
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
  }
}

}  // namespace
}  // namespace sw
