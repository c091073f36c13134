// PDF documents opened and rendered with poppler's C++ interface.
#pragma once

#include <filesystem>

#include "platform/image_loader.h"

namespace mirl {

// Opens `path` without a password: locked when the document needs one, unreadable when it is
// no PDF poppler can parse.
PdfOpening openPopplerPdf(const std::filesystem::path& path);

}  // namespace mirl
