#include "platform/linux/privacy/privacy_choice.h"

#include <system_error>
#include <utility>

namespace mirl {

PrivacyChoice::PrivacyChoice(std::filesystem::path privacyFile, std::shared_ptr<PrivacyState> file,
                             std::shared_ptr<PrivacyState> store, std::function<bool()> storeReachable)
    : privacyFile_(std::move(privacyFile)),
      file_(std::move(file)),
      store_(std::move(store)),
      storeReachable_(std::move(storeReachable)) {}

PrivacyBackend PrivacyChoice::chosen() {
  std::error_code unreadable;
  // Whatever the entry is (a link, even a dangling one): the file backend reports what it cannot
  // read as nothing decided, and never lets a request write over it.
  if (std::filesystem::symlink_status(privacyFile_, unreadable).type() != std::filesystem::file_type::not_found) {
    return PrivacyBackend::file;
  }
  return storeReachable_() ? PrivacyBackend::permissionStore : PrivacyBackend::file;
}

}  // namespace mirl
