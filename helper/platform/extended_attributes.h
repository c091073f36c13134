// Named extended attributes of files, read and written following symbolic links.
#pragma once

#include <cerrno>
#include <string>
#include <variant>

namespace mirl {

// Attribute names are the portable ones (as macOS spells them); a backend maps them into the
// namespace its system needs. Every call answers either its value or the system error number.
class ExtendedAttributes {
 public:
  virtual ~ExtendedAttributes() = default;

  // The attribute's bytes, or the errno of the failure (ENODATA/ENOATTR when it is not set).
  virtual std::variant<std::string, int> get(const std::string& path, const std::string& name) = 0;
  // Creates or replaces the attribute; 0 on success, else the errno.
  virtual int set(const std::string& path, const std::string& name, const std::string& value) = 0;
  // 0 on success, else the errno (ENODATA/ENOATTR when it was not set).
  virtual int remove(const std::string& path, const std::string& name) = 0;
};

// True for the error number the system gives when an attribute does not exist.
inline bool isMissingAttributeError(int errorNumber) {
#ifdef ENOATTR
  return errorNumber == ENOATTR;
#else
  return errorNumber == ENODATA;
#endif
}

}  // namespace mirl
