#include "platform/linux/vision/vips_start.h"

#include <vips/vips.h>

#include <string>

namespace mirl {
namespace {

void discardLogMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Blocking takes a class name (a nickname finds no class there in libvips 8.14). A form this
// libvips does not have is passed over.
void allowLoader(std::string_view nickname) {
  for (const char* form : {"", "_buffer", "_source"}) {
    const GType type = vips_type_find("VipsOperation", (std::string(nickname) + form).c_str());
    if (type != 0) vips_operation_block_set(g_type_name(type), FALSE);
  }
}

void blockUnchosenLoaders() {
  vips_block_untrusted_set(TRUE);
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (std::string_view loader : kPictureLoaders) allowLoader(loader);
  allowLoader(kIconThemeLoader);
}

bool start() {
  if (VIPS_INIT("mirl-mac-helper") != 0) return false;
  // libvips reports damaged files ("Premature end of JPEG file") as GLib warnings on standard
  // error, which carries only this program's own diagnostics; what a decoder could not read is
  // answered through the request instead.
  g_log_set_handler("VIPS",
                    static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                    discardLogMessage, nullptr);
  // Every request reads its file afresh: no operation results are kept between requests.
  vips_cache_set_max(0);
  // One worker per pipeline. With several, the worker pool of this libvips release (8.14) can
  // abort the whole process when a damaged picture fails half-way through decoding (an
  // assertion, "vips_worker_allocate: assertion failed: (!pool->stop)", raced by a second
  // worker). Decoding is a small part of a recognition, and requests still run in parallel.
  vips_concurrency_set(1);
  blockUnchosenLoaders();
  return true;
}

}  // namespace

bool startVips() {
  static const bool started = start();
  return started;
}

}  // namespace mirl
