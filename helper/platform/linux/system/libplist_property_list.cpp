// The property-list codec over libplist.
#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/linux/system/binary_plist_bound.h"
#include "platform/property_list.h"

namespace mirl {
namespace {

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// The buffer comes from libplist's allocator, so it goes back through plist_to_bin_free, not
// delete.
struct PlistBinFree {
  void operator()(char* data) const { plist_to_bin_free(data); }
};

}  // namespace

std::string encodeBinaryStringArray(const std::vector<std::string>& strings) {
  PlistNode array(plist_new_array());
  if (!array) throw std::runtime_error("libplist could not create an array");
  for (const std::string& text : strings) {
    // The array takes ownership of the new node, so freeing the array frees its strings too.
    plist_array_append_item(array.get(), plist_new_string(text.c_str()));
  }
  char* raw = nullptr;
  uint32_t length = 0;
  plist_to_bin(array.get(), &raw, &length);
  std::unique_ptr<char, PlistBinFree> bytes(raw);
  // The call's result is not looked at; a buffer still null or a zero length is what marks a
  // failed encoding.
  if (!bytes || length == 0) {
    throw std::runtime_error("libplist could not encode the strings as a binary property list");
  }
  return std::string(bytes.get(), length);
}

std::optional<std::vector<std::string>> parseStringArray(const std::string& bytes) {
  // plist_from_memory takes a 32-bit length, and the cast below would cut a larger size short.
  if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
  // A tag list is one array of strings; anything that would grow past this is not one.
  constexpr std::size_t mostNodes = 100000;
  // Must run before plist_from_memory, since the copying happens while that parses.
  if (!binaryPlistWithinBound(bytes, mostNodes)) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  // root owns the whole tree; the items read below are borrowed from it and are not freed one by
  // one.
  PlistNode root(raw);
  if (!root || plist_get_node_type(root.get()) != PLIST_ARRAY) return std::nullopt;
  std::vector<std::string> strings;
  const uint32_t count = plist_array_get_size(root.get());
  for (uint32_t i = 0; i < count; ++i) {
    plist_t item = plist_array_get_item(root.get(), i);
    // One item of another type rejects the whole list, while an empty array gives an empty vector.
    if (plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(item, &length);
    strings.emplace_back(text != nullptr ? std::string(text, length) : std::string());
  }
  return strings;
}

}  // namespace mirl
