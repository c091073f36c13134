// Extended attributes through Linux's xattr calls, in the user namespace.
#pragma once

#include "platform/extended_attributes.h"

namespace mirl {

// Linux keeps unprivileged attributes under "user."; a portable name is stored after it, so
// "com.apple.x" lives in "user.com.apple.x".
class XattrAttributes final : public ExtendedAttributes {
 public:
  std::variant<std::string, int> get(const std::string& path, const std::string& name) override;
  int set(const std::string& path, const std::string& name, const std::string& value) override;
  int remove(const std::string& path, const std::string& name) override;
};

}  // namespace mirl
