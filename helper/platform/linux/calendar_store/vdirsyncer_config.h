// Which folders of the tree vdirsyncer keeps in step with a CalDAV server, read from its own
// configuration file so accounts synced with a server can say so.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirl::vdirsyncer {

// A local `filesystem` storage that a pair syncs with a `caldav` storage.
struct SyncedFolder {
  std::filesystem::path path;  // as the configuration names it, ~ expanded, lexically normal
  bool collections = false;    // the folder holds one sub-folder per calendar (an account)
  std::string serverHost;      // the host of the CalDAV storage's url
};

// The configuration vdirsyncer itself reads: $VDIRSYNCER_CONFIG, else ~/.vdirsyncer/config when it
// exists, else $XDG_CONFIG_HOME/vdirsyncer/config (~/.config/vdirsyncer/config).
std::filesystem::path configPath();

// The CalDAV-synced folders the configuration names; none when the file is missing or cannot be
// read. Passwords and password fetch commands are never kept: the reader drops those keys as it
// meets them, so they are neither stored nor logged.
std::vector<SyncedFolder> readSyncedFolders(const std::filesystem::path& config);

// The host of an http(s) url ("https://user@dav.example.org:8443/x/" gives "dav.example.org").
std::string hostOf(const std::string& url);

// What the configuration says of one folder of the tree, if anything: the synced folder whose path
// is that folder (compared after resolving links, so a data root reached through a link matches).
const SyncedFolder* syncOf(const std::vector<SyncedFolder>& synced, const std::filesystem::path& folder);

// What the configuration vdirsyncer would read at this moment says (configPath, read afresh).
std::vector<SyncedFolder> currentSyncedFolders();

}  // namespace mirl::vdirsyncer
