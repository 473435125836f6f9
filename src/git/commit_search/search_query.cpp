#include "search_query.h"

#include <algorithm>

#include "support/ascii_characters.h"
#include "support/white_space.h"

namespace pelmor::git::commit_search {

namespace {

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::size_t SearchQuery::AsciiFolded::operator()(char c) const {
  return static_cast<unsigned char>(support::ascii_lower(c));
}

bool SearchQuery::AsciiFolded::operator()(char a, char b) const {
  return support::ascii_lower(a) == support::ascii_lower(b);
}

SearchQuery::SearchQuery(std::string_view query)
    : lowered_(unicode_lower_case(support::trim_white_space(query))),
      searcher_(lowered_.cbegin(), lowered_.cend(), AsciiFolded{}, AsciiFolded{}) {}

bool SearchQuery::found_in(std::string_view text) const {
  // Lower-casing ASCII maps every letter to its ASCII small letter, which is what the folded
  // comparison does in place; the query is lowered already.
  if (is_ascii(text)) return std::search(text.begin(), text.end(), searcher_) != text.end();
  const std::string lowered = unicode_lower_case(text);
  return std::search(lowered.begin(), lowered.end(), searcher_) != lowered.end();
}

}  // namespace pelmor::git::commit_search
