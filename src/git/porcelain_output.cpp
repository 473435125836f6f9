/*
 * Turns git's NUL-separated status and numstat output into entries. Each parser first splits the
 * output into records, then walks them by index, because a rename spreads over more than one
 * record and the walk has to step past the extra ones. Records that do not have the expected shape
 * are skipped rather than reported. Version 2 status is mapped to the column letters of version 1,
 * so the conflict checks work on entries of either format.
 */
#include "porcelain_output.h"

#include <charconv>
#include <utility>

namespace pelmor::git {

namespace {

// Anything but a whole number in range counts as 0, such as the "-" git prints for binary files. A
// leading plus is dropped because from_chars does not accept one: "+12" gives 12.
std::uint32_t count_or_zero(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return 0;
  return value;
}

}  // namespace

// The records are views into `output`, which must outlive them. A last record without a closing
// NUL is kept: "a", NUL, "b" gives two records.
std::vector<std::string_view> nul_records(std::string_view output) {
  std::vector<std::string_view> records;
  while (!output.empty()) {
    const auto end = output.find('\0');
    records.push_back(output.substr(0, end));
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
  }
  return records;
}

std::vector<PorcelainEntry> parse_porcelain_status(std::string_view output) {
  std::vector<PorcelainEntry> entries;
  const auto records = nul_records(output);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view record = records[i];
    // The shortest entry is two status letters, a blank and one character of path.
    if (record.size() < 4) continue;
    PorcelainEntry entry{.index = record[0], .work_tree = record[1], .path = std::string(record.substr(3))};
    // A rename or copy is followed by a record of its original path.
    if (entry.index == 'R' || entry.index == 'C' || entry.work_tree == 'R' || entry.work_tree == 'C') ++i;
    entries.push_back(std::move(entry));
  }
  return entries;
}

namespace {

constexpr std::string_view absent_mode = "000000";

// The first `count` space-separated fields of `record`, and what follows them.
std::vector<std::string_view> leading_fields(std::string_view record, std::size_t count, std::string_view& rest) {
  // Fewer than `count` separators give an empty result and leave `rest` untouched. Splitting stops
  // after `count` fields, so blanks in the path that follows survive.
  std::vector<std::string_view> fields;
  while (fields.size() < count) {
    const auto space = record.find(' ');
    if (space == std::string_view::npos) return {};
    fields.push_back(record.substr(0, space));
    record.remove_prefix(space + 1);
  }
  rest = record;
  return fields;
}

// Version 2 writes an unchanged column as a dot, version 1 as a blank.
char v1_column(char column) { return column == '.' ? ' ' : column; }

}  // namespace

PorcelainV2Status parse_porcelain_v2_status(std::string_view output) {
  PorcelainV2Status status;
  const auto records = nul_records(output);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view record = records[i];
    if (record.starts_with("# branch.head ")) {
      status.branch_head = std::string(record.substr(14));
      continue;
    }
    if (record.size() < 3 || record[1] != ' ') continue;
    const char kind = record[0];
    if (kind == '?') {
      status.entries.push_back({.entry = {.index = '?', .work_tree = '?', .path = std::string(record.substr(2))}});
      continue;
    }
    // Ordinary: XY sub mH mI mW hH hI path; renamed or copied: the same, a score, then the path
    // (its original path follows as a record of its own); unmerged: XY sub m1 m2 m3 mW h1 h2 h3 path.
    const std::size_t count = kind == '1' ? 7 : kind == '2' ? 8 : kind == 'u' ? 9 : 0;
    // Other kinds, among them the remaining "#" headers, end here.
    if (count == 0) continue;
    std::string_view path;
    // The kind and its blank are cut off first, so fields[0] is the XY pair and the indexes below
    // count from there.
    const auto fields = leading_fields(record.substr(2), count, path);
    if (fields.empty() || fields[0].size() != 2) continue;
    // Steps over the original path, which would otherwise be read as a record of its own.
    if (kind == '2') ++i;
    PorcelainV2Entry entry{
        .entry = {.index = v1_column(fields[0][0]), .work_tree = v1_column(fields[0][1]), .path = std::string(path)}};
    if (kind == 'u') {
      for (int stage = 1; stage <= 3; ++stage) {
        // Modes of stages 1 to 3 are fields 2 to 4 and their hashes fields 6 to 8: stage 2 has
        // mode fields[3] and hash fields[7].
        const std::string_view mode = fields[1 + stage];
        if (mode == gitlink_mode_text) entry.gitlink = true;
        // A stage with the absent mode has no index entry: a file deleted by them has stages 1 and
        // 2 only.
        if (mode != absent_mode) {
          entry.index_entries.push_back({std::string(mode), std::string(fields[5 + stage]), stage});
        }
      }
    } else {
      const std::string_view head_mode = fields[2];
      const std::string_view index_mode = fields[3];
      // One gitlink among the HEAD, index and work tree modes is enough, so a submodule that was
      // removed or replaced by a file still counts.
      entry.gitlink =
          head_mode == gitlink_mode_text || index_mode == gitlink_mode_text || fields[4] == gitlink_mode_text;
      if (index_mode != absent_mode) {
        entry.index_entries.push_back({std::string(index_mode), std::string(fields[6]), 0});
      } else {
        // With no index mode, a work tree "A" marks a path added by intent only; a staged deletion
        // also lands here but has no such "A".
        entry.intent_to_add = entry.entry.work_tree == 'A';
      }
    }
    status.entries.push_back(std::move(entry));
  }
  return status;
}

bool is_conflict_entry(const PorcelainEntry& entry) {
  const char x = entry.index;
  const char y = entry.work_tree;
  return x == 'U' || y == 'U' || (x == 'A' && y == 'A') || (x == 'D' && y == 'D');
}

// The first letter is our side, the second theirs, so "DU" is deleted by us. A pair outside the
// table gives an empty view.
std::string_view conflict_type(const PorcelainEntry& entry) {
  struct Code {
    char x;
    char y;
    std::string_view type;
  };
  static constexpr Code codes[] = {
      {'D', 'D', "both_deleted"},  {'A', 'U', "added_by_us"},   {'U', 'D', "deleted_by_them"},
      {'U', 'A', "added_by_them"}, {'D', 'U', "deleted_by_us"}, {'A', 'A', "both_added"},
      {'U', 'U', "both_modified"},
  };
  for (const auto& code : codes) {
    if (code.x == entry.index && code.y == entry.work_tree) return code.type;
  }
  return {};
}

std::vector<NumstatEntry> parse_numstat(std::string_view output) {
  std::vector<NumstatEntry> entries;
  const auto records = nul_records(output);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view record = records[i];
    const auto first_tab = record.find('\t');
    // A record needs two tabs; further tabs belong to the path.
    if (first_tab == std::string_view::npos) continue;
    const auto second_tab = record.find('\t', first_tab + 1);
    if (second_tab == std::string_view::npos) continue;
    NumstatEntry entry{.additions = count_or_zero(record.substr(0, first_tab)),
                       .deletions = count_or_zero(record.substr(first_tab + 1, second_tab - first_tab - 1)),
                       .path = std::string(record.substr(second_tab + 1))};
    // A rename's path field is empty; its old and new paths follow as records of their own.
    if (entry.path.empty()) {
      // Lands on the new path, two records on; the loop's own step then moves past it. If the
      // output ends early, the path stays empty.
      i += 2;
      if (i < records.size()) entry.path = std::string(records[i]);
      entry.renamed = true;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace pelmor::git
