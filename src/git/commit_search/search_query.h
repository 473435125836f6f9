#pragma once
// The text a commit search looks for, found without regard to letter case. Text that is all ASCII
// (nearly every hash, name and message) is compared byte by byte with its letters folded; only
// other text is lower-cased by Unicode's rules first.

#include <functional>
#include <string>
#include <string_view>

#include "support/unicode_case.h"

namespace pelmor::git::commit_search {

class SearchQuery {
 public:
  // `query` without white space at its ends, in Unicode lower case.
  explicit SearchQuery(std::string_view query);
  SearchQuery(const SearchQuery&) = delete;
  SearchQuery& operator=(const SearchQuery&) = delete;

  const std::string& text() const { return lowered_; }
  bool empty() const { return lowered_.empty(); }

  // Whether `text` (well-formed UTF-8) holds the query in some letter case.
  bool found_in(std::string_view text) const;

 private:
  struct AsciiFolded {
    std::size_t operator()(char c) const;
    bool operator()(char a, char b) const;
  };
  using Searcher = std::boyer_moore_horspool_searcher<std::string::const_iterator, AsciiFolded, AsciiFolded>;

  std::string lowered_;
  Searcher searcher_;
};

using support::unicode_lower_case;

}  // namespace pelmor::git::commit_search
