// Creating, renaming, recolouring and deleting a container, with every check before the one write.
#pragma once

#include <string>

#include "bridge/json.h"
#include "bridge/params.h"
#include "platform/event_store.h"

namespace mirl {

// `name`, optional `color` and `source_id`; the new container's row.
Json createContainer(EventStore& store, EntityType type, const Params& params);
// `idKey` (calendar_id / list_id), `name` and/or `color`; the changed container's row.
Json updateContainer(EventStore& store, EntityType type, const Params& params,
                     const std::string& idKey);
// `idKey` and `confirmed`; asks first (needs_confirmation), then removes it and all it holds.
Json deleteContainer(EventStore& store, EntityType type, const Params& params,
                     const std::string& idKey);

}  // namespace mirl
