#pragma once
// The sections of one git configuration file in file order, read by git's own rules without
// following includes: what a change of one key must know of where it lands in the file.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor::git {

struct ConfigFileSection {
  std::string name;                       // lower case; "a.b" of the old "[a.b]" form stays whole
  std::optional<std::string> subsection;  // of the form [name "subsection"]
  std::size_t key_count = 0;              // the variables it holds, each counted as git lists them
};

// The file's sections; variables before the first header form a section with an empty name. A text
// that git refuses is refused with the number of the line where git would stop.
std::expected<std::vector<ConfigFileSection>, std::string> parse_config_file_sections(std::string_view text);

}  // namespace pelmor::git
