#include "platform/linux/system/gtk_icon_service.h"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <vips/vips.h>

#include "platform/linux/system/gobject_ptr.h"
#include "platform/linux/vision/vips_start.h"

namespace mirl {
namespace {

// GIO names the icon of a file's content type; fall back on the theme's generic file icon.
GObjectPtr<GtkIconInfo> lookUpIcon(GtkIconTheme* theme, const std::string& path, int size) {
  const auto flags = static_cast<GtkIconLookupFlags>(GTK_ICON_LOOKUP_FORCE_SIZE);
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_ICON "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (info) {
    GIcon* icon = g_file_info_get_icon(info.get());  // owned by info
    GObjectPtr<GIcon> byType;
    if (icon == nullptr && g_file_info_get_content_type(info.get()) != nullptr) {
      byType.reset(g_content_type_get_icon(g_file_info_get_content_type(info.get())));
      icon = byType.get();
    }
    if (icon != nullptr) {
      if (GtkIconInfo* found = gtk_icon_theme_lookup_by_gicon(theme, icon, size, flags)) return GObjectPtr<GtkIconInfo>(found);
    }
  }
  const char* generic[] = {"application-x-generic", "text-x-generic", nullptr};
  return GObjectPtr<GtkIconInfo>(gtk_icon_theme_choose_icon(theme, generic, size, flags));
}

// The icon file scaled to fit size × size, as 8-bit sRGB with alpha, centred on transparency.
std::optional<std::string> renderPng(const char* iconFile, int size) {
  VipsImage* raw = nullptr;
  if (vips_thumbnail(iconFile, &raw, size, "height", size, nullptr) != 0) return std::nullopt;
  GObjectPtr<VipsImage> image(raw);
  if (vips_colourspace(image.get(), &raw, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return std::nullopt;
  image.reset(raw);
  if (!vips_image_hasalpha(image.get())) {
    if (vips_addalpha(image.get(), &raw, nullptr) != 0) return std::nullopt;
    image.reset(raw);
  }
  if (vips_cast_uchar(image.get(), &raw, nullptr) != 0) return std::nullopt;
  image.reset(raw);
  if (vips_gravity(image.get(), &raw, VIPS_COMPASS_DIRECTION_CENTRE, size, size, "extend",
                   VIPS_EXTEND_BLACK, nullptr) != 0) {
    return std::nullopt;
  }
  image.reset(raw);
  void* buffer = nullptr;
  std::size_t length = 0;
  // Only the pixels: the theme file's own text chunks (author, source) do not belong in it.
  if (vips_pngsave_buffer(image.get(), &buffer, &length, "strip", TRUE, nullptr) != 0) return std::nullopt;
  std::unique_ptr<void, GFree> owned(buffer);
  return std::string(static_cast<const char*>(buffer), length);
}

}  // namespace

GtkIconService::GtkIconService(std::string themeName) : themeName_(std::move(themeName)) {}

bool GtkIconService::exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::optional<std::string> GtkIconService::drawPng(const std::string& path, int size) {
  GObjectPtr<GtkIconTheme> theme(gtk_icon_theme_new());
  gtk_icon_theme_set_custom_theme(theme.get(), themeName_.c_str());
  GObjectPtr<GtkIconInfo> icon = lookUpIcon(theme.get(), path, size);
  if (!icon) return std::nullopt;
  const char* iconFile = gtk_icon_info_get_filename(icon.get());
  if (iconFile == nullptr) return std::nullopt;
  // Started on first use, not at program start, where it would cost every request.
  if (!startVips()) return std::nullopt;
  return renderPng(iconFile, size);
}

}  // namespace mirl
