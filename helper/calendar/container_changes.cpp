/*
 * Checks a request's parameters, finds the container or account it concerns, makes one changing
 * store call and replies with a row. Bad parameters and unknown ids throw invalid_args before that
 * call, while a StoreRefusal from it becomes execution_failed with a title in the message. Create
 * picks an account first; update and delete look the container up by id. Delete goes on to the
 * store only when `confirmed` is true, and otherwise throws needs_confirmation with the row
 * attached.
 */
#include "calendar/container_changes.h"

#include <string_view>

#include "bridge/helper_error.h"
#include "calendar/colors.h"
#include "calendar/container_kind.h"
#include "calendar/container_lookup.h"
#include "calendar/container_rows.h"

namespace mirl {
namespace {

std::string required(const Params& params, const std::string& key) {
  auto value = params.string(key);
  if (!value) throw invalidArgs(key + " is required");
  return *value;
}

// A control character (C0, DEL or C1): a NUL or line break in a name would cut or split the
// one-line displayname file other programs read the title from.
bool hasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // C1 characters are two bytes in UTF-8, C2 and then 80 to 9F: U+0085 (C2 85) is caught, but a
    // no-break space (C2 A0) passes. High bytes after another lead byte are left alone, so
    // accented letters and Chinese names pass.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

// An absent name comes back as absent; whether one is required is up to the caller.
std::optional<std::string> containerName(const Params& params) {
  auto name = params.string("name");
  if (name && hasControlCharacter(*name)) {
    throw invalidArgs("name must be one line of text, without line breaks or other control characters");
  }
  return name;
}

// The account a new container goes to: the one asked for, else that of the default container,
// else the first local one.
Source chooseSource(EventStore& store, EntityType type, const std::optional<std::string>& sourceId) {
  const ContainerWords words = containerWords(type);
  const std::vector<Source> sources = store.sources();
  // An id that was asked for but not found is an error, not a quiet fall back to another account.
  if (sourceId) {
    for (const Source& s : sources) {
      if (s.id == *sourceId) return s;
    }
    throw invalidArgs("No account source with id " + *sourceId + ". Get ids from " + words.group +
                      ".sources.list.");
  }
  // A default container without a source is passed over, and the search goes on to the local
  // accounts.
  if (const auto fallback = store.defaultCalendar(type); fallback && fallback->source) {
    return *fallback->source;
  }
  for (const Source& s : sources) {
    if (s.type == SourceType::local) return s;
  }
  throw invalidArgs("No default account to put the new " + words.kind + " in; pass source_id from " +
                    words.group + ".sources.list.");
}

}  // namespace

Json createContainer(EventStore& store, EntityType type, const Params& params) {
  CalendarDraft draft;
  draft.entity = type;
  draft.title = required(params, "name");
  // Called for its check alone: the title is already set, and a bad name must throw before
  // anything is created.
  containerName(params);
  if (const auto color = params.string("color")) draft.color = parseHexColor(*color);
  const Source source = chooseSource(store, type, params.string("source_id"));
  draft.sourceId = source.id;
  try {
    const Calendar made = store.createCalendar(draft);
    return containerRow(store, made, type);
  } catch (const StoreRefusal& refusal) {
    throw HelperError(code::executionFailed, "The account \"" + source.title +
                                                 "\" did not accept a new " +
                                                 containerWords(type).kind + ": " +
                                                 refusal.what() + ". Try another source_id.");
  }
}

Json updateContainer(EventStore& store, EntityType type, const Params& params,
                     const std::string& idKey) {
  const std::string id = required(params, idKey);
  const Calendar calendar = containerById(store, type, id);
  CalendarChange change;
  // Read unchecked at first, to learn whether there is anything to change; containerName() checks
  // it below, so an unchangeable container is reported before a bad name.
  change.title = params.string("name");
  const auto color = params.string("color");
  if (!change.title && !color) throw invalidArgs("Pass name and/or color to change.");
  // Either flag blocks a change, whereas deleteContainer refuses only `immutable`.
  if (calendar.immutable || calendar.subscribed) {
    throw invalidArgs("The " + containerWords(type).kind + " \"" + calendar.title +
                      "\" cannot be changed (system or subscribed).");
  }
  change.title = containerName(params);
  if (color) change.color = parseHexColor(*color);
  try {
    return containerRow(store, store.updateCalendar(calendar.id, change), type);
  } catch (const StoreRefusal& refusal) {
    const std::string title = change.title.value_or(calendar.title);
    throw HelperError(code::executionFailed,
                      "Could not change \"" + title + "\": " + refusal.what());
  }
}

Json deleteContainer(EventStore& store, EntityType type, const Params& params,
                     const std::string& idKey) {
  const std::string id = required(params, idKey);
  const Calendar calendar = containerById(store, type, id);
  // Built while the container still exists, since both the confirmation question and the final
  // reply carry it.
  Json row = containerRow(store, calendar, type);
  // Comparing the optional with true makes an absent `confirmed` ask just as false does.
  if (params.boolean("confirmed") != true) {
    throw HelperError(code::needsConfirmation, "要删除「" + calendar.title + "」及其中的全部内容吗？",
                      Json{{"container", row}});
  }
  if (calendar.immutable) {
    throw invalidArgs("\"" + calendar.title + "\" is a system " + containerWords(type).kind +
                      " and cannot be deleted.");
  }
  try {
    store.removeCalendar(calendar.id);
  } catch (const StoreRefusal& refusal) {
    throw HelperError(code::executionFailed,
                      "Could not delete \"" + calendar.title + "\": " + refusal.what());
  }
  return Json{{"deleted", true}, {"container", std::move(row)}};
}

}  // namespace mirl
