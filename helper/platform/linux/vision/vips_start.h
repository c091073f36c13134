// Starts libvips once per process with only the picture loaders this program chose.
#pragma once

#include <array>
#include <string_view>

namespace mirl {

// Loader names as libvips reports them, without the "_buffer" or "_source" ending of their
// in-memory and stream forms: the formats text recognition reads. BMP is read by a decoder of
// this program's own.
inline constexpr std::array<std::string_view, 8> kPictureLoaders = {
    "jpegload", "pngload", "heifload", "tiffload", "gifload", "webpload", "jp2kload", "jxlload"};

// Icon themes draw their icons in SVG; that loader stays open for theme files, which are the
// system's, not for pictures a request points at.
inline constexpr std::string_view kIconThemeLoader = "svgload";

// Starts libvips (later calls return the first result at once). Every other loader, ImageMagick's
// among them (it reads almost anything, and leaks on damaged input), is blocked for the whole
// process, so no file reaches a loader nobody chose. False when libvips cannot start.
bool startVips();

}  // namespace mirl
