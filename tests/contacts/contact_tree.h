// A temporary data root with a privacy file and an address-book tree, for contact tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bridge/helper_error.h"
#include "bridge/params.h"
#include "helper_process.h"
#include "platform/linux/privacy/privacy_file.h"
#include "platform/linux/address_book/vdir_contact_store.h"

namespace mirl::test {

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ContactTree {
  TempDir dir;
  std::filesystem::path root = dir.path() / "mirl";
  std::filesystem::path contacts = root / "contacts";
  std::shared_ptr<PrivacyFile> privacy;

  // `entry` is the privacy file's "contacts" object.
  explicit ContactTree(const std::string& entry = R"({"state": "authorized"})") {
    setPrivacy(entry);
    privacy = std::make_shared<PrivacyFile>(root / "privacy.json", std::make_shared<MainQueue>());
  }
  void setPrivacy(const std::string& entry) { writeText(root / "privacy.json", "{\"contacts\": " + entry + "}"); }
  std::unique_ptr<VdirContactStore> store() const { return std::make_unique<VdirContactStore>(contacts, privacy); }
  void card(const std::string& book, const std::string& file, const std::string& text) const {
    writeText(contacts / book / file, text);
  }
  std::map<std::string, std::string> env() const { return {{"XDG_DATA_HOME", dir.path().string()}, {"TZ", "UTC"}}; }
};

// Runs a method's work over a fresh store of the tree.
inline Json run(const ContactTree& tree, const std::function<Json(ContactStore&, const Params&)>& work,
                const Json& params = Json::object()) {
  auto store = tree.store();
  return work(*store, Params(params));
}

// The HelperError the work throws; fails the test when it succeeds.
inline HelperError failure(const ContactTree& tree, const std::function<Json(ContactStore&, const Params&)>& work,
                           const Json& params) {
  try {
    run(tree, work, params);
  } catch (const HelperError& error) {
    return error;
  }
  ADD_FAILURE() << "expected a failure for " << params.dump();
  return HelperError("none", "none");
}

// A simple vCard text.
inline std::string vcardText(const std::string& uid, const std::string& body) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\n" + body + "END:VCARD\r\n";
}

}  // namespace mirl::test
