#pragma once
// Readers of the NUL-separated output of `git status --porcelain=v1 -z` and `git diff --numstat
// -z`. Paths come out exactly as they are in the repository: git quotes nothing in this form, and
// nothing is trimmed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor::git {

// The mode git writes for a submodule's entry, in the octal text of its listings.
inline constexpr std::string_view gitlink_mode_text = "160000";

// The NUL-terminated records of `output`; a last record without its NUL counts too.
std::vector<std::string_view> nul_records(std::string_view output);

// One path of the status: the index column X, the work-tree column Y and the path ("??" for an
// untracked path; an untracked folder keeps its trailing "/"). A rename or copy gives its new path.
struct PorcelainEntry {
  char index = ' ';
  char work_tree = ' ';
  std::string path;
};

std::vector<PorcelainEntry> parse_porcelain_status(std::string_view output);

// What the index holds of a path, as `--porcelain=v2` names it: mode and id in octal and hex text,
// and the stage (0, or 1 to 3 for the sides of a conflict).
struct PorcelainIndexEntry {
  std::string mode;
  std::string id;
  int stage = 0;
};

// One path of `git status --porcelain=v2 -z`: its v1 form (columns written " " where v2 writes
// "."), the entries the index holds for it, and whether it is an addition of the work tree only
// (`git add --intent-to-add`) or a submodule on either side.
struct PorcelainV2Entry {
  PorcelainEntry entry;
  std::vector<PorcelainIndexEntry> index_entries;
  bool intent_to_add = false;
  bool gitlink = false;
};

// The paths of `git status --porcelain=v2 -z` and, with `--branch`, the branch it names: "# branch.head"
// ("(detached)" when HEAD is detached).
struct PorcelainV2Status {
  std::vector<PorcelainV2Entry> entries;
  std::string branch_head;
};

PorcelainV2Status parse_porcelain_v2_status(std::string_view output);

// Whether the entry is an unmerged path (X or Y is "U", or XY is "AA" or "DD").
bool is_conflict_entry(const PorcelainEntry& entry);

// The type of conflict of an unmerged path ("both_modified", ...), empty for a code outside Git's
// seven unmerged combinations.
std::string_view conflict_type(const PorcelainEntry& entry);

// One file of a numstat. A count git writes as "-" (binary content) reads as 0.
struct NumstatEntry {
  std::uint32_t additions = 0;
  std::uint32_t deletions = 0;
  std::string path;      // for a rename, the new path
  bool renamed = false;  // the counts are those of a rename or copy
};

std::vector<NumstatEntry> parse_numstat(std::string_view output);

}  // namespace pelmor::git
