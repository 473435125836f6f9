/*
 * Cuts one page out of a full model list, raising page 0 to 1 and holding the size within 1 to 100
 * before any arithmetic uses them.
 */
#include "ai/ai_model_page.h"

#include <algorithm>
#include <iterator>

namespace pelmor::ai {

std::uint32_t effective_page(const AiModelQuery& query) { return std::max<std::uint32_t>(query.page, 1); }

std::uint32_t effective_page_size(const AiModelQuery& query) {
  return std::clamp<std::uint32_t>(query.page_size, 1, 100);
}

AiModelPage cut_model_page(std::vector<AiModelInfo> models, const AiModelQuery& query) {
  AiModelPage out{.page = effective_page(query), .page_size = effective_page_size(query)};
  // At most (2^32 - 2) * 100: no overflow in 64 bits.
  const std::uint64_t start = std::uint64_t{out.page - 1} * out.page_size;
  const std::uint64_t end = start + out.page_size;
  const std::uint64_t count = models.size();
  // 250 models at page 3, size 100: start 200, end 300, so 50 models and none to follow.
  out.has_more = end < count;
  // Must precede the iterators: moving begin() past the end of the list would be undefined.
  if (start >= count) return out;
  const auto first = models.begin() + static_cast<std::ptrdiff_t>(start);
  const auto last = models.begin() + static_cast<std::ptrdiff_t>(std::min(end, count));
  out.models.assign(std::make_move_iterator(first), std::make_move_iterator(last));
  return out;
}

}  // namespace pelmor::ai
