// Reads Windows and OS/2 bitmap files (BMP) with a decoder of its own, so that no general
// image library (ImageMagick, which libvips would use for them) ever sees such data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/image_loader.h"

namespace mirl {

// True when the data starts as every BMP file does ("BM").
bool looksLikeBmp(std::span<const std::uint8_t> head);

// The size the headers state, from the first bytes of the file alone; absent when they are no
// BMP headers this reader decodes.
std::optional<ImageSize> bmpSize(std::span<const std::uint8_t> head);

// The pixels as 8-bit RGB, rows top to bottom, any alpha composed onto white. Reads 1, 2, 4, 8,
// 16, 24 and 32 bits per pixel, palettes, bit-field masks and RLE4/RLE8 compression; absent for
// anything else (embedded JPEG or PNG, OS/2 Huffman) and for data cut short.
std::optional<Bitmap> decodeBmp(std::span<const std::uint8_t> data);

}  // namespace mirl
