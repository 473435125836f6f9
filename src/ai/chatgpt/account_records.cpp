/*
 * Converts the account store's records to and from JSON text, and finds in a token's scope string
 * whether direct plan use is granted. Parsers and writers alike follow the json_description
 * functions in the header, so a change of fields is made there.
 */
#include "ai/chatgpt/account_records.h"

#include "support/json_record.h"
#include "support/strict_json.h"
#include "support/white_space.h"

namespace pelmor::ai::chatgpt {
namespace {

// The records nest three deep; the limit only bounds what a corrupt file can cost.
constexpr std::size_t max_record_depth = 16;

constexpr std::string_view direct_use_scope = "chatgpt.tokens.use.direct";

template <typename T>
std::optional<T> parse_record(std::string_view text) {
  const auto document = support::parse_strict_json(text, {.max_depth = max_record_depth});
  if (!document) return std::nullopt;
  auto record = support::read_json<T>(*document);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace

bool Tokens::plan_enabled() const {
  // Whole words are compared, so a longer scope that merely begins with the wanted one does not
  // count. For "a chatgpt.tokens.use.direct" the passes drop "a", then the blank, then match.
  std::string_view rest = scopes;
  while (!rest.empty()) {
    if (const std::size_t blank = support::white_space_length_at_start(rest); blank > 0) {
      rest.remove_prefix(blank);
      continue;
    }
    std::size_t length = 0;
    while (length < rest.size() && support::white_space_length_at_start(rest.substr(length)) == 0) ++length;
    if (rest.substr(0, length) == direct_use_scope) return true;
    // The word has at least one byte, since the blank test failed at its start, so each pass
    // shortens the rest and the loop ends.
    rest.remove_prefix(length);
  }
  return false;
}

std::optional<Registry> parse_registry(std::string_view text) { return parse_record<Registry>(text); }

std::optional<Tokens> parse_tokens(std::string_view text) { return parse_record<Tokens>(text); }

std::string registry_json(const Registry& registry) { return support::write_json(registry); }

std::string tokens_json(const Tokens& tokens) { return support::write_json(tokens); }

}  // namespace pelmor::ai::chatgpt
