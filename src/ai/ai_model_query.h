#pragma once
// What the settings window asks of a provider's model catalogue: a search, filters, an order and
// one page. Every key may be left out; the page number and size are brought into range only where
// a page is cut (ai_model_page.h), so the query reads back as it was sent.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "support/record_description.h"

namespace pelmor::ai {

enum class AiModelSort {
  popularity,
  prompt_price,
  completion_price,
  context,
  latency,
  throughput,
  coding_score,
  newest
};

constexpr auto json_description(std::type_identity<AiModelSort>) {
  using enum AiModelSort;
  return support::enumeration<AiModelSort>({{popularity, "Popularity"},
                                            {prompt_price, "PromptPrice"},
                                            {completion_price, "CompletionPrice"},
                                            {context, "Context"},
                                            {latency, "Latency"},
                                            {throughput, "Throughput"},
                                            {coding_score, "CodingScore"},
                                            {newest, "Newest"}});
}

struct AiModelQuery {
  std::string search;                                   // blank: no search
  std::uint32_t page = 0;                               // counted from 1; 0 reads as 1
  std::uint32_t page_size = 0;                          // 0 reads as 1, above 100 as 100
  bool programming_only = false;                        // a coding score, or "code" in the description
  std::string author;                                   // the id up to its first "/"; blank: any
  std::string hosting_provider;                         // one of the available providers; blank: any
  std::optional<std::uint64_t> minimum_context_length;  // an unknown context length fails it
  std::optional<double> maximum_prompt_price;           // an unknown or unreadable price fails it
  std::optional<double> maximum_completion_price;
  bool zdr_only = false;
  AiModelSort sort = AiModelSort::popularity;

  friend bool operator==(const AiModelQuery&, const AiModelQuery&) = default;
};

constexpr auto json_description(std::type_identity<AiModelQuery>) {
  using R = AiModelQuery;
  using support::defaulted;
  using support::field;
  using support::nullable;
  return support::record<R>(
      "AiModelQuery", field("search", &R::search, defaulted), field("page", &R::page, defaulted),
      field("pageSize", &R::page_size, defaulted), field("programmingOnly", &R::programming_only, defaulted),
      field("author", &R::author, defaulted), field("hostingProvider", &R::hosting_provider, defaulted),
      field("minimumContextLength", &R::minimum_context_length, nullable),
      field("maximumPromptPrice", &R::maximum_prompt_price, nullable),
      field("maximumCompletionPrice", &R::maximum_completion_price, nullable),
      field("zdrOnly", &R::zdr_only, defaulted), field("sort", &R::sort, defaulted));
}

}  // namespace pelmor::ai
