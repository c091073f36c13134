/*
 * Finds the local folders that a vdirsyncer pair joins to a CalDAV server. The configuration text
 * goes through inih, whose callback gathers the few kept options into maps of storages and pairs,
 * still as raw JSON text. Only when the whole text has been read are the pairs resolved against
 * the storages, so a pair may stand before the storages it names. A caller then matches a folder
 * of its own against the resulting list by resolved path. Nothing is cached between calls.
 */
#include "platform/linux/calendar_store/vdirsyncer_config.h"

#include <ini.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "bridge/json.h"
#include "platform/linux/file_io/file_replace.h"

namespace mirl::vdirsyncer {
namespace fs = std::filesystem;
namespace {

// A HOME that is unset or not absolute gives way to the password database; empty when neither
// names a folder.
std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return {};
}

// vdirsyncer's expand_path: a leading ~ is the home folder, then the path is made lexically normal.
fs::path expandedPath(const std::string& text) {
  // With a home of /home/u, "~/cal/../x/" becomes "/home/u/x/" and then "/home/u/x". A form such
  // as "~name/x" is left unexpanded. The size test keeps "/" whole.
  std::string expanded = text;
  if (expanded == "~" || expanded.starts_with("~/")) expanded = homeFolder() + expanded.substr(1);
  fs::path path = fs::path(expanded).lexically_normal();
  if (path.has_filename() || path.string().size() <= 1) return path;
  return path.parent_path();  // "a/b/" and "a/b" name the same folder
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Option values are JSON; the few this reader keeps are strings, or null for `collections`.
std::optional<std::string> jsonString(const std::string& value) {
  if (value.empty() || value.front() != '"') return std::nullopt;
  // Parsing without exceptions matters here: malformed text gives a discarded value, which is not
  // a string, so it ends as nullopt.
  const Json parsed = Json::parse(value, nullptr, false);
  if (!parsed.is_string()) return std::nullopt;
  return parsed.get<std::string>();
}

using Options = std::map<std::string, std::string>;

struct Sections {
  std::map<std::string, Options> storages;
  std::map<std::string, Options> pairs;
};

bool keptKey(const std::string& key) {
  // Everything else (passwords, their fetch commands, user names, tokens) is dropped unread.
  return key == "type" || key == "path" || key == "url" || key == "a" || key == "b" ||
         key == "collections";
}

// inih takes a zero return as an error on that line, so skipped options return 1 as well. A
// section "storage work" is filed under storages as "work"; a title without a space, such as
// "general", is passed over.
int onOption(void* user, const char* section, const char* name, const char* value) {
  auto& sections = *static_cast<Sections*>(user);
  const std::string key = lowered(name);
  if (!keptKey(key)) return 1;
  const std::string title = section;
  const auto space = title.find(' ');
  if (space == std::string::npos) return 1;
  const std::string kind = title.substr(0, space);
  const std::string instance = title.substr(space + 1);
  Options* options = kind == "storage" ? &sections.storages[instance]
                     : kind == "pair"  ? &sections.pairs[instance]
                                       : nullptr;
  // A continued value arrives again under the same key; its first line is all this reader needs.
  if (options != nullptr) options->try_emplace(key, value);
  return 1;
}

std::string option(const Options& options, const char* key) {
  const auto it = options.find(key);
  return it == options.end() ? std::string() : it->second;
}

// Tries one direction of a pair, with `local` and `remote` being the keys "a" and "b" in either
// order. A missing option reads as empty text, which fails the string check and so rejects the
// pair.
std::optional<SyncedFolder> syncedSide(const Sections& sections, const Options& pair,
                                       const char* local, const char* remote) {
  const auto localName = jsonString(option(pair, local));
  const auto remoteName = jsonString(option(pair, remote));
  if (!localName || !remoteName) return std::nullopt;
  const auto localStorage = sections.storages.find(*localName);
  const auto remoteStorage = sections.storages.find(*remoteName);
  if (localStorage == sections.storages.end() || remoteStorage == sections.storages.end()) {
    return std::nullopt;
  }
  if (jsonString(option(localStorage->second, "type")) != "filesystem" ||
      jsonString(option(remoteStorage->second, "type")) != "caldav") {
    return std::nullopt;
  }
  const auto path = jsonString(option(localStorage->second, "path"));
  if (!path || path->empty()) return std::nullopt;
  SyncedFolder synced;
  synced.path = expandedPath(*path);
  const std::string collections = option(pair, "collections");
  // The list itself is not parsed: an absent or null value means the path is a single calendar,
  // and other text, even just the first line of a longer list, means sub-folders.
  synced.collections = !collections.empty() && collections != "null";
  // A missing url does not reject the folder; its host is just empty.
  synced.serverHost = hostOf(jsonString(option(remoteStorage->second, "url")).value_or(""));
  return synced;
}

}  // namespace

fs::path configPath() {
  if (const char* named = std::getenv("VDIRSYNCER_CONFIG"); named != nullptr && named[0] != '\0') {
    return named;
  }
  const std::string home = homeFolder();
  const fs::path dotted = fs::path(home) / ".vdirsyncer" / "config";
  std::error_code error;
  if (fs::exists(dotted, error)) return dotted;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const fs::path configHome = xdg != nullptr && xdg[0] != '\0' ? fs::path(xdg) : fs::path(home) / ".config";
  return configHome / "vdirsyncer" / "config";
}

std::string hostOf(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  std::string authority = url.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (authority.starts_with('[')) {  // an IPv6 literal keeps its colons
    const auto close = authority.find(']');
    return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
  }
  return lowered(authority.substr(0, authority.find(':')));
}

std::vector<SyncedFolder> readSyncedFolders(const fs::path& config) {
  const auto text = readWholeFile(config);  // only a regular file, never blocking on a FIFO
  if (!text) return {};
  Sections sections;
  // Lines inih cannot read are skipped as vdirsyncer would refuse them; the rest still counts.
  ::ini_parse_string(text->c_str(), onOption, &sections);
  std::vector<SyncedFolder> synced;
  for (const auto& [name, pair] : sections.pairs) {
    // Both directions are tried, but at most one succeeds, since the two sides need different
    // types. Results follow the pairs' names, not their order in the file.
    if (auto side = syncedSide(sections, pair, "a", "b")) synced.push_back(std::move(*side));
    if (auto side = syncedSide(sections, pair, "b", "a")) synced.push_back(std::move(*side));
  }
  return synced;
}

// The result points into `synced`, so it lasts only while that vector lives unchanged. The first
// match wins.
const SyncedFolder* syncOf(const std::vector<SyncedFolder>& synced, const fs::path& folder) {
  if (synced.empty()) return nullptr;
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(folder, error);
  for (const SyncedFolder& entry : synced) {
    // Each entry has its own error, so one path that cannot be resolved does not hide the others.
    std::error_code entryError;
    const fs::path target = fs::weakly_canonical(entry.path, entryError);
    if (!error && !entryError && target == resolved) return &entry;
  }
  return nullptr;
}

std::vector<SyncedFolder> currentSyncedFolders() { return readSyncedFolders(configPath()); }

}  // namespace mirl::vdirsyncer
