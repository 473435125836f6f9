#pragma once
// Semantic versions (major.minor.patch, then optional pre-release and build identifiers), as
// releases are numbered, and their order: an update is a strictly greater version.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor::update {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // the dot-separated identifiers after "-"
  std::vector<std::string> build;        // the dot-separated identifiers after "+"
};

// The version that `text` spells exactly (no "v", no blanks), or why it is none.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

std::string to_string(const SemanticVersion& version);

// Precedence: the three numbers, then a version without pre-release above one with it, then the
// pre-release identifiers one by one; build metadata decides only between otherwise equal versions.
std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
bool operator==(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace pelmor::update
