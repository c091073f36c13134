/*
 * Connects the tag and volume requests to the functions that do the work. Reading takes many paths
 * and reports failures per path, while writing takes one path and lets a failure end the request.
 * Parameters are checked before a file is touched.
 */
#include "files/tags_volumes_methods.h"

#include <memory>
#include <string>
#include <vector>

#include "bridge/helper_error.h"
#include "files/finder_tags.h"
#include "files/volumes.h"

namespace mirl {
namespace {

Json getTags(ExtendedAttributes& attributes, const Params& params) {
  const std::optional<std::vector<std::string>> paths = params.strings("paths");
  if (!paths || paths->empty()) throw invalidArgs("paths is required");
  Json results = Json::array();
  for (const std::string& path : *paths) {
    try {
      results.push_back(Json{{"path", path}, {"tags", readFinderTags(attributes, path)}});
    } catch (const HelperError& error) {
      // One unreadable file must not hide the others' tags.
      results.push_back(Json{{"path", path}, {"error", error.message}});
    }
  }
  return Json{{"results", std::move(results)}};
}

Json setTags(ExtendedAttributes& attributes, const Params& params) {
  const std::optional<std::string> path = params.string("path");
  if (!path) throw invalidArgs("path is required");
  const Json* tags = params.find("tags");
  // An empty array passes, because it is the way to remove the tags; only a missing or non-array
  // value is refused.
  if (tags == nullptr || !tags->is_array()) {
    throw invalidArgs("tags is required (an empty list removes all tags)");
  }
  writeFinderTags(attributes, *path, *tags);
  // The tags are read back from the file, so the reply shows what is stored, not what was sent.
  return Json{{"path", *path}, {"tags", readFinderTags(attributes, *path)}};
}

}  // namespace

void registerTagsAndVolumes(Router& router, Platform& platform) {
  std::shared_ptr<ExtendedAttributes> attributes = platform.extendedAttributes;
  std::shared_ptr<VolumeSource> volumes = platform.volumes;
  router.add("files.tags.get", [attributes](const Params& params) -> std::optional<Json> {
    return getTags(*attributes, params);
  });
  router.add("files.tags.set", [attributes](const Params& params) -> std::optional<Json> {
    return setTags(*attributes, params);
  });
  router.add("files.volumes", [volumes](const Params&) -> std::optional<Json> {
    return Json{{"volumes", volumeList(*volumes)}};
  });
}

}  // namespace mirl
