/*
 * Tells whether the object tree of a binary property list stays within a node limit when a shared
 * object counts once per reference. A small file can expand hugely that way.
 * binaryPlistWithinBound checks the header and length, readTrailer then sets the widths, count and
 * table position, and only after that can expandedSize walk down from the top object, asking
 * childrenOf for each object's references.
 */
#include "platform/linux/system/binary_plist_bound.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace mirl {
namespace {

constexpr std::string_view magic = "bplist00";
constexpr std::size_t trailerSize = 32;

// A big-endian unsigned number of `width` bytes at `at`, when it lies inside `bytes`.
std::optional<std::uint64_t> numberAt(std::string_view bytes, std::uint64_t at, std::uint64_t width) {
  // Testing `at` first keeps the subtraction from wrapping. In 40 bytes, 4 bytes at 38 are refused
  // because only 2 remain.
  if (width == 0 || width > 8 || at > bytes.size() || width > bytes.size() - at) return std::nullopt;
  std::uint64_t value = 0;
  for (std::uint64_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

class Shape {
 public:
  explicit Shape(std::string_view bytes) : bytes_(bytes) {}

  bool readTrailer() {
    // The caller has made sure that the bytes are longer than the trailer, or this would wrap.
    const std::size_t t = bytes_.size() - trailerSize;
    offsetWidth_ = static_cast<unsigned char>(bytes_[t + 6]);
    refWidth_ = static_cast<unsigned char>(bytes_[t + 7]);
    const auto count = numberAt(bytes_, t + 8, 8), top = numberAt(bytes_, t + 16, 8),
               table = numberAt(bytes_, t + 24, 8);
    if (!count || !top || !table || *count == 0 || *top >= *count) return false;
    if (*count > bytes_.size()) return false;  // every object takes at least one byte
    count_ = *count;
    top_ = *top;
    table_ = *table;
    // The last table entry must lie inside the bytes: a table at 100 with 5 entries of 2 bytes
    // needs 110. A zero width fails here too.
    return numberAt(bytes_, table_ + (count_ - 1) * offsetWidth_, offsetWidth_).has_value();
  }

  // The objects each object refers to, or nothing when its bytes are not there.
  std::optional<std::vector<std::uint64_t>> childrenOf(std::uint64_t object) const {
    const auto offset = numberAt(bytes_, table_ + object * offsetWidth_, offsetWidth_);
    if (!offset) return std::nullopt;
    const auto marker = numberAt(bytes_, *offset, 1);
    if (!marker) return std::nullopt;
    const unsigned kind = static_cast<unsigned>(*marker >> 4);
    // Only arrays, sets and dictionaries refer to other objects; other kinds are leaves.
    if (kind != 0xA && kind != 0xC && kind != 0xD) return std::vector<std::uint64_t>{};
    std::uint64_t at = *offset + 1;
    std::uint64_t entries = *marker & 0xF;
    if (entries == 0xF) {  // the count follows as an integer object
      const auto intMarker = numberAt(bytes_, at, 1);
      if (!intMarker || (*intMarker >> 4) != 0x1) return std::nullopt;
      // After the marker 0xAF, the bytes 0x10 0x14 mean a width of 1 and 20 entries, with
      // references starting 3 bytes past the marker. A width above 8 is refused by numberAt.
      const std::uint64_t width = std::uint64_t{1} << (*intMarker & 0xF);
      const auto value = numberAt(bytes_, at + 1, width);
      if (!value) return std::nullopt;
      entries = *value;
      at += 1 + width;
    }
    if (kind == 0xD) entries *= 2;  // keys, then values
    if (entries > bytes_.size()) return std::nullopt;
    std::vector<std::uint64_t> children;
    for (std::uint64_t i = 0; i < entries; ++i) {
      const auto ref = numberAt(bytes_, at + i * refWidth_, refWidth_);
      // Keeping each reference below count_ lets expandedSize index its vectors without checks.
      if (!ref || *ref >= count_) return std::nullopt;
      children.push_back(*ref);
    }
    return children;
  }

  // The nodes of the tree below the top object, counting a shared object once per reference;
  // nothing when it exceeds `limit` or an object is its own descendant.
  std::optional<std::uint64_t> expandedSize(std::uint64_t limit) const {
    // An open object is on the path from the top to the current one; a done object has its final
    // size and is not walked again.
    enum class State : unsigned char { unseen, open, done };
    struct Visit {
      std::uint64_t object;
      std::vector<std::uint64_t> children;
      std::size_t next = 0;
      std::uint64_t total = 1;
    };
    std::vector<State> state(count_, State::unseen);
    std::vector<std::uint64_t> size(count_, 0);
    // An explicit stack, so deep nesting uses heap memory and not the call stack.
    std::vector<Visit> stack;
    const auto open = [&](std::uint64_t object) -> bool {
      auto children = childrenOf(object);
      if (!children) return false;
      state[object] = State::open;
      stack.push_back(Visit{object, std::move(*children)});
      return true;
    };
    if (!open(top_)) return std::nullopt;
    while (!stack.empty()) {
      // Fetched anew each round and not used after open(), whose push_back may move the elements.
      Visit& visit = stack.back();
      if (visit.next == visit.children.size()) {
        size[visit.object] = visit.total;
        state[visit.object] = State::done;
        stack.pop_back();
        if (!stack.empty()) {
          Visit& parent = stack.back();
          // `next` was advanced before the descent, so next - 1 is the child just finished.
          parent.total += size[parent.children[parent.next - 1]];
          if (parent.total > limit) return std::nullopt;
        }
        continue;
      }
      const std::uint64_t child = visit.children[visit.next++];
      if (state[child] == State::open) return std::nullopt;  // a circle
      if (state[child] == State::done) {
        // If A refers twice to B and B twice to the leaf C, then C is 1, B is 3 and A is 7, though
        // the file holds 3 objects.
        visit.total += size[child];
        if (visit.total > limit) return std::nullopt;
      } else if (!open(child)) {
        return std::nullopt;
      }
    }
    return size[top_];
  }

 private:
  std::string_view bytes_;
  std::uint64_t offsetWidth_ = 0, refWidth_ = 0, count_ = 0, top_ = 0, table_ = 0;
};

}  // namespace

bool binaryPlistWithinBound(std::string_view bytes, std::size_t maxNodes) {
  // Data without this header is not judged here and passes.
  if (bytes.substr(0, magic.size()) != magic) return true;
  if (bytes.size() < magic.size() + trailerSize) return false;
  Shape shape(bytes);
  return shape.readTrailer() && shape.expandedSize(maxNodes).has_value();
}

}  // namespace mirl
