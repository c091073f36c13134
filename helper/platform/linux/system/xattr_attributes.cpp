/*
 * Puts the prefix before each name and passes the call to the kernel, handing back errno as a
 * plain int. For set and remove 0 means success; get returns either the value or the error number.
 */
#include "platform/linux/system/xattr_attributes.h"

#include <sys/xattr.h>

#include <cerrno>

namespace mirl {
namespace {

std::string linuxName(const std::string& name) { return "user." + name; }

}  // namespace

std::variant<std::string, int> XattrAttributes::get(const std::string& path, const std::string& name) {
  const std::string attribute = linuxName(name);
  // The value can change between asking its size and reading it; ERANGE means ask again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::getxattr(path.c_str(), attribute.c_str(), nullptr, 0);
    if (size < 0) return errno;
    // A second call with a zero-size buffer would again just ask for the size, so an empty value
    // ends here.
    if (size == 0) return std::string();
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const ssize_t read = ::getxattr(path.c_str(), attribute.c_str(), buffer.data(), buffer.size());
    if (read >= 0) {
      buffer.resize(static_cast<std::size_t>(read));
      return buffer;
    }
    if (errno != ERANGE) return errno;
  }
  return ERANGE;
}

int XattrAttributes::set(const std::string& path, const std::string& name, const std::string& value) {
  // Flags of 0 create the attribute or replace it. The explicit size keeps zero bytes inside the
  // value.
  return ::setxattr(path.c_str(), linuxName(name).c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

int XattrAttributes::remove(const std::string& path, const std::string& name) {
  return ::removexattr(path.c_str(), linuxName(name).c_str()) == 0 ? 0 : errno;
}

}  // namespace mirl
