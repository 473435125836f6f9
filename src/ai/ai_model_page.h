#pragma once
// One page of a model catalogue, and how a page is cut from the filtered, ordered list.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "ai/ai_model_info.h"
#include "ai/ai_model_query.h"
#include "support/record_description.h"

namespace pelmor::ai {

struct AiModelPage {
  std::vector<AiModelInfo> models;
  std::uint32_t page = 1;       // the page served, at least 1
  std::uint32_t page_size = 1;  // the size served, 1 to 100
  bool has_more = false;        // more models follow this page

  friend bool operator==(const AiModelPage&, const AiModelPage&) = default;
};

// Written only.
constexpr auto json_description(std::type_identity<AiModelPage>) {
  using R = AiModelPage;
  using support::field;
  return support::record<R>("AiModelPage", field("models", &R::models), field("page", &R::page),
                            field("pageSize", &R::page_size), field("hasMore", &R::has_more));
}

// The page asked for, with 0 read as 1.
std::uint32_t effective_page(const AiModelQuery& query);
// The page size asked for, brought into 1 to 100.
std::uint32_t effective_page_size(const AiModelQuery& query);

// The query's page of `models`: an empty one past the end, which still reports the page asked for.
AiModelPage cut_model_page(std::vector<AiModelInfo> models, const AiModelQuery& query);

}  // namespace pelmor::ai
