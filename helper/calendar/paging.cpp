/*
 * Turns the request's numbers into a slice that cannot reach outside the list: readPage brings
 * offset and limit into range, pageRange cuts them to the items there are, and addPageKeys reports
 * what follows.
 */
#include "calendar/paging.h"

#include <algorithm>
#include <string>

namespace mirl {

constexpr std::int64_t defaultLimit = 50;
constexpr std::int64_t largestLimit = 500;

Page readPage(const Params& params) {
  Page page;
  page.offset = static_cast<std::size_t>(std::max<std::int64_t>(params.integer("offset").value_or(0), 0));
  page.limit = static_cast<std::size_t>(
      std::clamp<std::int64_t>(params.integer("limit").value_or(defaultLimit), 1, largestLimit));
  return page;
}

PageRange pageRange(const Page& page, std::size_t total) {
  // An offset past the end gives an empty range: 80 of 60 items becomes 60 to 60, and total -
  // begin cannot wrap below zero.
  const std::size_t begin = std::min(page.offset, total);
  return {begin, begin + std::min(page.limit, total - begin)};
}

void addPageKeys(Json& reply, const Page& page, std::size_t total, std::size_t returned) {
  const std::size_t next = page.offset + returned;
  reply["total"] = total;
  reply["has_more"] = next < total;
  if (next < total) reply["next_cursor"] = std::to_string(next);
}

}  // namespace mirl
