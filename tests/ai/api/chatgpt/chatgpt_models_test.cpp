/*
 * Checks how parse_models filters the service's model array: an entry needs a slug and a
 * visibility of exactly "list", so "List" is dropped. A display_name that is not a string gives
 * way to the slug, and input that is no array yields an empty list.
 */
#include "ai/api/chatgpt/chatgpt_models.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace pelmor::ai::chatgpt {
namespace {

TEST(ChatGptModels, ListsOnlyListedEntriesWithASlug) {
  const auto models = parse_models(nlohmann::json::parse(R"([
      {"slug":"a","display_name":"Model A","visibility":"list"},
      {"slug":"b","visibility":"hide"},
      {"slug":"c","visibility":"List"},
      {"display_name":"no slug","visibility":"list"},
      {"slug":"d","display_name":7,"visibility":"list"},
      {"slug":"e"},
      "f"])"));
  EXPECT_EQ(models, (std::vector<AiModelInfo>{{.id = "a", .name = "Model A"}, {.id = "d", .name = "d"}}));
  EXPECT_TRUE(parse_models(nlohmann::json::object()).empty());
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
