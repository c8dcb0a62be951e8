#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace sw {

// What libheif will make to decode a HEIF file's primary picture, read from the file's own
// boxes and the headers of its coded data before libheif allocates anything: libheif checks
// the sides of a picture only after decoding it, and only one side at a time.

// Width and height.
using THeifSize = std::pair<std::uint64_t, std::uint64_t>;

// The size a grid or overlay primary picture is assembled at, from its own description
// (libheif allocates that whatever the picture's "ispe" box says); the largest, should the
// file describe it twice. Nothing for a coded primary picture or boxes this cannot follow.
std::optional<THeifSize> HeifDerivedPictureSize(const std::uint8_t* data, std::size_t size);

// The primary picture's size as its "ispe" box declares it, width and height swapped when
// its "irot" box turns it by a quarter; nothing without one. For weighing a file before it
// is decoded (the picture header), read from the file's boxes up to the end of its "meta".
std::optional<THeifSize> HeifPrimaryDeclaredSize(const std::uint8_t* data, std::size_t size);

// Follows every picture libheif makes on the way to the primary one (grid and overlay
// canvases, tiles and layers, nested ones, alpha and other auxiliary pictures, as often as
// each is used; coded sizes from the HEVC parameter sets and the AV1 sequence and frame
// headers, in the configuration boxes and in the coded data) and throws sw::Error naming
// the file ("damaged HEIF file (...)") when one is larger than whole (the picture's size
// before crop and rotation) allows, when all together are many times that, when they are
// made from each other, or when a grid, overlay or identity picture is made from an item
// that libheif does not hold as a picture.
void CheckHeifParts(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    THeifSize whole);

}  // namespace sw
