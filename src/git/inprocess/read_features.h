#pragma once
// What the in-process reader answers by itself: the configuration keys it reads as git reads
// them (itself or through the library), and the ones that change none of its answers. A
// repository whose configuration sets a key outside this table (an extension nobody listed, a
// setting that reorders tags or changes how trailers are found) is read by git instead, so that a
// feature nobody thought of reads as git reads it. The Git directory's files it reads are listed
// beside them, for the reader's developers.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <git2.h>

namespace pelmor::git::inprocess {

struct ConfigurationFeature {
  // "section.key", or "section.*.key" for any subsection, or "section.*" for all of a section;
  // lower case, as the library names keys.
  std::string_view pattern;
  bool read_here;  // read by this reader as git reads it; otherwise it changes no answer of a read
};

std::span<const ConfigurationFeature> configuration_features();

// The Git directory's files and folders the reader reads as git does.
std::span<const std::string_view> state_files();

// Whether `key` ("section.subsection.key" as the library names it) is what `pattern` names.
bool feature_matches(std::string_view pattern, std::string_view key);

// The first key the repository's configuration sets that the table does not list; none when the
// reader reads all that the repository uses as git does.
std::optional<std::string> unlisted_configuration_key(git_config& snapshot);

// The same for the repository at `repo_path`; none when it cannot be opened (its reader says why).
std::optional<std::string> unlisted_feature(std::string_view repo_path);

}  // namespace pelmor::git::inprocess
