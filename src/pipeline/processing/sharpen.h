#pragma once

#include <array>

#include "pipeline/bitmap32.h"

namespace sw {

// The value limited to 0..255.
int ClampToByte(int value);

// The target gets the source's size and pixels. copyProperties asks for the drawing properties
// as well; TBitmap32 has none beyond size and pixels, so the flag changes nothing.
void CopyPicture(TBitmap32& target, const TBitmap32& source, bool copyProperties);

// Convolves the blue, green and red channels in place with a 3 x 3 kernel given row by row,
// top left first, and divides each sum by divisor (truncating toward zero). The outermost rows
// and columns and every alpha byte keep their values; pictures narrower or lower than 3 pixels
// are left alone. Throws sw::Error for a divisor of 0.
void Convolve3x3(const std::array<int, 9>& kernel, int divisor, TBitmap32& picture);

// Unsharp masking: the target gets source + amount x (source - blurred source) per colour
// channel, with the source's alpha. Target and source may be the same picture.
void Sharpen(TBitmap32& target, const TBitmap32& source, float amount);

}  // namespace sw
