#pragma once

namespace sw {

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The size of a width x height picture shrunk, keeping its proportions, to fit the box
// boxWidth x boxHeight. Never enlarges. A negative box side counts as 0, and a box with one
// side 0 is square. When both box sides are 0 (or the picture is empty) there is no room:
// the result is 0 x 0.
PictureSize FitSize(int width, int height, int boxWidth, int boxHeight);

}  // namespace sw
