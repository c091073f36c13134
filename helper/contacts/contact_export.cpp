// contacts.export: vCards of one contact or of every contact a name matches, photos left out,
// at most 256 KiB of text in all.
#include "contacts/contact_methods.h"
#include "contacts/contact_records.h"
#include "contacts/contact_rows.h"
#include "contacts/contact_search.h"

namespace mirl {
namespace {

constexpr std::size_t byteCap = 262144;

std::vector<std::string> selectedIds(ContactStore& store, const Params& params) {
  if (auto id = params.string("id")) return {*id};
  const auto name = params.string("name");
  if (!name) throw invalidArgs("name is required");
  std::vector<std::string> ids;
  for (const Contact& c : findByName(store, *name).all) ids.push_back(c.identifier);
  if (ids.empty()) throw invalidArgs("No contact on this Mac matches the name \"" + *name + "\". Use contacts.list to search.");
  return ids;
}

// The text with every invalid UTF-8 sequence replaced by U+FFFD: the JSON writer does the
// replacing, reading its output back gives the text.
std::string validUtf8(const std::string& bytes) {
  return Json::parse(Json(bytes).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

}  // namespace

Json exportContacts(ContactStore& store, const Params& params) {
  const std::vector<std::string> ids = selectedIds(store, params);
  KeySet keys = mappingErrors(std::nullopt, [&] { return store.vCardKeys(); });
  keys.add(nameKeys());
  std::size_t bytes = 0;
  Json rows = Json::array();
  for (const std::string& id : ids) {
    const Contact fetched = loadContact(store, id, keys);
    Contact copy = fetched;
    if (copy.has(ContactKey::imageData)) copy.imageData.reset();
    std::string data;
    try {
      data = store.vCardData({copy});
    } catch (const std::exception& error) {
      throw HelperError(code::executionFailed,
                        "Could not write a vCard for " + contactDisplayName(fetched) + ": " + error.what());
    }
    if (bytes + data.size() > byteCap) break;
    bytes += data.size();
    rows.push_back({{"id", id}, {"name", contactDisplayName(fetched)}, {"vcard", validUtf8(data)}});
  }
  const std::size_t returned = rows.size();
  return Json{{"total", ids.size()}, {"returned", returned}, {"truncated", returned < ids.size()}, {"bytes", bytes},
              {"contacts", std::move(rows)}};
}

}  // namespace mirl
