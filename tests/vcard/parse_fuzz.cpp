// Fuzz target: any text either fails with ParseError or gives cards whose written form reads
// back and writes again byte for byte the same, and each of which, written back unedited, is the
// bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/address_book/vcard/parse.h"
#include "platform/linux/address_book/vcard/rewrite.h"
#include "platform/linux/address_book/vcard/write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirl::vcard;
  std::vector<Card> cards;
  try {
    cards = parseCards(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const ParseError&) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const Card& card : cards) {
    if (writeEditedCard(card) != card.source->text) __builtin_trap();
    if (text.substr(card.source->offset, card.source->text.size()) != card.source->text) __builtin_trap();
  }
  std::string written = writeCards(cards);
  std::string again = writeCards(parseCards(written));  // a ParseError here escapes: a fault
  if (again != written) __builtin_trap();
  return 0;
}
