#include "platform/linux/address_book/vcard/rewrite.h"

#include <optional>
#include <vector>

#include "platform/linux/address_book/vcard/parse.h"
#include "platform/linux/address_book/vcard/write.h"

namespace mirl::vcard {

namespace {

bool isLegacy(const Card& card) { return card.version.starts_with("2"); }

std::string freshLine(const Card& card, const Property& p) {
  const std::string& lineEnd = card.source->lineEnd;
  if (isLegacy(card)) return legacyContentLine(p) + lineEnd;
  return foldLine(contentLine(p), lineEnd);
}

// Where each property of the card goes among the property lines of its source.
struct Placement {
  std::vector<std::optional<std::size_t>> lineOf;  // per property: the source line it stands in
  std::vector<bool> taken;                         // per source line: a property stands there
};

// Properties that kept their origin stand where they were read. Each other one takes the line of
// a removed property of its name (one of its group first) that lies between the properties
// around it, so that the lines keep the card's order; else it has no line of its own.
Placement place(const Card& card, const std::vector<Property>& read) {
  const CardSource& source = *card.source;
  const std::size_t count = card.properties.size();
  Placement placed{std::vector<std::optional<std::size_t>>(count), std::vector<bool>(source.lines.size(), false)};
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t origin = card.properties[k].origin;
    if (origin == 0 || origin > source.lines.size() || placed.taken[origin - 1]) continue;
    placed.lineOf[k] = origin - 1;
    placed.taken[origin - 1] = true;
  }
  // The line of the next property that stands where it was read, for each property.
  std::vector<std::size_t> nextSurvivor(count + 1, source.lines.size());
  for (std::size_t k = count; k-- > 0;)
    nextSurvivor[k] = placed.lineOf[k] ? *placed.lineOf[k] : nextSurvivor[k + 1];
  std::size_t from = 0;  // the first line after the property placed last
  for (std::size_t k = 0; k < count; ++k) {
    if (!placed.lineOf[k]) {
      const Property& p = card.properties[k];
      std::optional<std::size_t> chosen;
      for (std::size_t i = from; i < nextSurvivor[k]; ++i) {
        const Property& was = read[i];
        if (placed.taken[i] || !sameName(was.name, p.name)) continue;
        if (!chosen) chosen = i;
        if (sameName(was.group, p.group)) {
          chosen = i;
          break;
        }
      }
      if (chosen) {
        placed.lineOf[k] = *chosen;
        placed.taken[*chosen] = true;
      }
    }
    if (placed.lineOf[k]) from = *placed.lineOf[k] + 1;
  }
  return placed;
}

}  // namespace

std::string writeEditedCard(const Card& card) {
  if (!card.source) return writeCard(card);
  const CardSource& source = *card.source;
  const std::size_t lines = source.lines.size();
  // The properties as read, read again from the card's bytes: cheaper than keeping a copy of
  // every card read, of which few are edited.
  const std::vector<Property> read = parseCards(source.text).at(0).properties;
  const Placement placed = place(card, read);
  // What stands at each source line, what follows it, and what goes before the first property
  // line (or, with none placed, before END).
  std::vector<std::string> at(lines), after(lines);
  std::string leading;
  std::optional<std::size_t> previous;
  std::vector<std::size_t> unplaced;
  for (std::size_t k = 0; k < card.properties.size(); ++k) {
    const Property& p = card.properties[k];
    if (const auto line = placed.lineOf[k]) {
      const CardSource::Line& span = source.lines[*line];
      at[*line] += p == read[*line] ? source.text.substr(span.begin, span.end - span.begin) : freshLine(card, p);
      previous = *line;
    } else if (previous) {
      after[*previous] += freshLine(card, p);
    } else {
      unplaced.push_back(k);  // before every placed property: written ahead of them
    }
  }
  for (std::size_t k : unplaced) leading += freshLine(card, card.properties[k]);

  std::string out;
  out.reserve(source.text.size() + 256);
  const std::size_t firstLine = lines > 0 ? source.lines.front().begin : source.endLine;
  const bool anyPlaced = previous.has_value();
  out.append(source.text, 0, firstLine);
  if (anyPlaced) out += leading;
  for (std::size_t i = 0; i < lines; ++i) {
    out += at[i];
    out += after[i];
    const std::size_t gapEnd = i + 1 < lines ? source.lines[i + 1].begin : source.endLine;
    out.append(source.text, source.lines[i].end, gapEnd - source.lines[i].end);
  }
  if (!anyPlaced) out += leading;
  out.append(source.text, source.endLine);
  return out;
}

}  // namespace mirl::vcard
