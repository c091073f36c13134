#include "platform/linux/vision/poppler_pdf.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace mirl {
namespace {

// poppler writes its parser complaints to standard error, which carries only this program's
// own diagnostics. The sink is process-wide; it is set once, before any document is opened.
void quietPopplerOnce() {
  static const bool quiet = [] {
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    return true;
  }();
  (void)quiet;
}

// poppler makes its colour-management profiles (process-wide) in the first drawing state it
// builds, with nothing to keep two threads from making them at once: two first renders side by
// side can corrupt the heap. So renders wait for one to have succeeded alone; after that the
// profiles are made and pages render side by side. The state is the library's own, so its guard
// belongs to the process too.
template <typename Render>
std::optional<Bitmap> afterAFirstRenderAlone(Render render) {
  static std::mutex first;
  static std::atomic<bool> profilesMade{false};
  if (profilesMade.load(std::memory_order_acquire)) return render();
  const std::lock_guard hold(first);
  std::optional<Bitmap> bitmap = render();
  if (bitmap) profilesMade.store(true, std::memory_order_release);
  return bitmap;
}

bool quarterTurned(const poppler::page& page) {
  const poppler::page::orientation_enum orientation = page.orientation();
  return orientation == poppler::page::landscape || orientation == poppler::page::seascape;
}

class PopplerDocument : public PdfDocument {
 public:
  explicit PopplerDocument(std::unique_ptr<poppler::document> document)
      : document_(std::move(document)) {}

  int pageCount() const override { return document_->pages(); }

  std::optional<PageBox> cropBox(int page) const override {
    std::unique_ptr<poppler::page> fetched = fetch(page);
    if (!fetched) return std::nullopt;
    const poppler::rectf box = fetched->page_rect(poppler::crop_box);
    return PageBox{box.x(), box.y(), box.width(), box.height()};
  }

  std::optional<Bitmap> render(int page, double scale, int width, int height) const override {
    std::unique_ptr<poppler::page> fetched = fetch(page);
    if (!fetched) return std::nullopt;
    // poppler turns a page by its /Rotate entry while drawing, so a page meant to be read
    // sideways comes out upright with its sides swapped.
    if (quarterTurned(*fetched)) std::swap(width, height);
    return afterAFirstRenderAlone([&] { return draw(*fetched, scale, width, height); });
  }

 private:
  static std::optional<Bitmap> draw(poppler::page& page, double scale, int width, int height) {
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_rgb24);
    renderer.set_paper_color(0xffffffff);
    const double dpi = 72.0 * scale;
    poppler::image image = renderer.render_page(&page, dpi, dpi, 0, 0, width, height);
    if (!image.is_valid() || image.width() != width || image.height() != height ||
        image.format() != poppler::image::format_rgb24) {
      return std::nullopt;
    }
    return copyPixels(image);
  }

  std::unique_ptr<poppler::page> fetch(int page) const {
    if (page < 1 || page > document_->pages()) return nullptr;
    return std::unique_ptr<poppler::page>(document_->create_page(page - 1));
  }

  static Bitmap copyPixels(const poppler::image& image) {
    Bitmap bitmap;
    bitmap.width = image.width();
    bitmap.height = image.height();
    bitmap.channels = 3;
    const std::size_t row = static_cast<std::size_t>(bitmap.width) * 3;
    bitmap.pixels.resize(row * static_cast<std::size_t>(bitmap.height));
    const char* source = image.const_data();
    for (int y = 0; y < bitmap.height; ++y) {
      std::memcpy(&bitmap.pixels[row * static_cast<std::size_t>(y)],
                  source + static_cast<std::size_t>(image.bytes_per_row()) * static_cast<std::size_t>(y),
                  row);
    }
    return bitmap;
  }

  std::unique_ptr<poppler::document> document_;
};

}  // namespace

PdfOpening openPopplerPdf(const std::filesystem::path& path) {
  quietPopplerOnce();
  // A FIFO or a device would block the open, or never end: only a regular file is a document.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {PdfOpening::Status::unreadable, nullptr};
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
  if (!document) return {PdfOpening::Status::unreadable, nullptr};
  if (document->is_locked()) return {PdfOpening::Status::locked, nullptr};
  // poppler rebuilds what it can of a damaged file and may find no page at all: such a file
  // is no document to read a page of.
  if (document->pages() < 1) return {PdfOpening::Status::unreadable, nullptr};
  return {PdfOpening::Status::opened, std::make_unique<PopplerDocument>(std::move(document))};
}

}  // namespace mirl
