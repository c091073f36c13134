// The volume objects of files.volumes, built from what the system says of each mounted volume.
#pragma once

#include <optional>

#include "bridge/json.h"
#include "platform/volume_source.h"

namespace mirl {

// The volume object with every default applied; absent when the volume's values could not be
// read (such a volume is left out of the reply).
std::optional<Json> volumeObject(const MountedVolume& volume);

// Every readable volume's object, in the system's order; throws execution_failed when the
// system gives no list.
Json volumeList(VolumeSource& source);

}  // namespace mirl
