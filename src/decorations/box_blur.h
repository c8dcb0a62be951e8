#pragma once

#include <cstdint>

#include "pipeline/bitmap32.h"

namespace sw {

// 1 / (2 radius + 1) as 16.16 fixed point: the reciprocal rounded to single precision first,
// then to the nearest integer (ties to even) after scaling by 65536.
std::int32_t BoxBlurReciprocal(int radius);

// Box blur in place: radius pixels on each side, repeated passes times, first along every row,
// then along every column; pixels beyond the edges repeat the edge pixel. All four channels,
// alpha too, are blurred alike. Radius 0 or passes <= 0 change nothing. Throws sw::Error for a
// negative radius.
void BoxBlur(TBitmap32& picture, int radius, int passes);

}  // namespace sw
