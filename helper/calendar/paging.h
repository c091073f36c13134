// The paging convention of listings: offset and limit in, total, has_more and next_cursor out.
#pragma once

#include <cstddef>

#include "bridge/json.h"
#include "bridge/params.h"

namespace mirl {

struct Page {
  std::size_t offset = 0;  // absent or negative: 0
  std::size_t limit = 50;  // absent: 50, clamped to 1...500
};

Page readPage(const Params& params);

// The index range [begin, end) of the page among `total` items.
struct PageRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};
PageRange pageRange(const Page& page, std::size_t total);

// Adds `total`, `has_more` and, when more remain, `next_cursor` (a decimal text) to `reply`.
void addPageKeys(Json& reply, const Page& page, std::size_t total, std::size_t returned);

}  // namespace mirl
