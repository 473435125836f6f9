#include "work_tree_line_counts.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "attribute_sources.h"
#include "git/counted_size.h"
#include "library_handles.h"
#include "repository.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

using FilterListPtr = LibraryPtr<git_filter_list, git_filter_list_free>;
using BlobPtr = LibraryPtr<git_blob, git_blob_free>;
using PatchPtr = LibraryPtr<git_patch, git_patch_free>;

constexpr std::uint32_t gitlink_mode = 0160000;
// Git looks this far into each side for a NUL, and takes larger files for binary unread.
constexpr std::size_t binary_probe_bytes = 8000;
constexpr std::int64_t default_big_file_threshold = std::int64_t{512} << 20;

bool holds_nul(std::string_view content) {
  return content.substr(0, std::min(content.size(), binary_probe_bytes)).find('\0') != std::string_view::npos;
}

// One side of a comparison: bytes the library owns, or none for a file that is not there.
struct Side {
  std::string_view content;
  LibraryBuffer buffer;
  BlobPtr blob;
  std::string link_target;
  std::int64_t size = 0;  // on disk, before any filter
};

// Whether every folder on the way to `path` is a folder: git takes a file reached through a link
// (or through what is no folder) for gone.
bool reached_through_folders(const fs::path& base, std::string_view path) {
  for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    struct stat status{};
    const fs::path folder = base / std::string(path.substr(0, slash));
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  }
  return true;
}

class Counter {
 public:
  // `attributes`: whether an attribute file may speak for the paths counted; without one, and with
  // core.autocrlf off, no filter applies either.
  Counter(git_repository& repository, git_config* config, bool attributes)
      : repository_(repository), base_(base_folder(repository)), config_(config), attributes_(attributes) {
    std::int64_t threshold = 0;
    if (config_ != nullptr && git_config_get_int64(&threshold, config_, "core.bigfilethreshold") == 0) {
      big_file_threshold_ = threshold;
    }
    filters_ = attributes_ || config_ == nullptr || converts_line_endings(*config_);
  }

  // The counts of the stage-0 entry `entry`; none when git must count it.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> count(const IndexEntry& entry) {
    if ((entry.mode() & 0170000) == gitlink_mode) return std::nullopt;
    const std::string path(entry.path);
    const auto attributes = path_attributes(path);
    if (!attributes) return std::nullopt;
    // Git converts a file with a working-tree encoding before comparing it, and cleans one with a
    // filter driver by the driver the configuration defines; the library can do neither.
    if (git_attr_value(attributes->encoding) == GIT_ATTR_VALUE_STRING) return std::nullopt;
    if (git_attr_value(attributes->filter) == GIT_ATTR_VALUE_STRING) return std::nullopt;
    Side old_side;
    if (!entry.intent_to_add() && !read_blob(entry.id(), old_side)) return std::nullopt;
    Side new_side;
    if (!read_work_tree(path, new_side)) return std::nullopt;
    if (is_binary(attributes->diff, old_side, new_side)) return std::pair{0u, 0u};
    return count_lines(path, old_side.content, new_side.content);
  }

 private:
  // The attributes the count depends on, as the library's values (null: unspecified).
  struct PathAttributes {
    const char* encoding = nullptr;
    const char* diff = nullptr;
    const char* filter = nullptr;
  };

  std::optional<PathAttributes> path_attributes(const std::string& path) {
    PathAttributes found;
    if (!attributes_) return found;
    const char* names[] = {"working-tree-encoding", "diff", "filter"};
    const char* values[3] = {};
    if (git_attr_get_many(values, &repository_, GIT_ATTR_CHECK_FILE_THEN_INDEX, path.c_str(), 3, names) < 0) {
      return std::nullopt;
    }
    found.encoding = values[0];
    found.diff = values[1];
    found.filter = values[2];
    return found;
  }

  // core.autocrlf set to anything but false: line endings change on the way in without attributes.
  static bool converts_line_endings(git_config& config) {
    const auto value = config_string(config, "core.autocrlf");
    if (!value) return false;
    int enabled = 0;
    return git_config_parse_bool(&enabled, value->c_str()) < 0 || enabled != 0;
  }

  bool read_blob(const git_oid& id, Side& side) {
    git_blob* found = nullptr;
    if (git_blob_lookup(&found, &repository_, &id) < 0) return false;
    side.blob.reset(found);
    side.size = static_cast<std::int64_t>(git_blob_rawsize(found));
    side.content = {static_cast<const char*>(git_blob_rawcontent(found)), static_cast<std::size_t>(side.size)};
    return true;
  }

  // The work tree's file as git would store it: a link's target, a file through the filters, and
  // nothing for a file gone, replaced by a folder or reached through a link (git counts those as
  // deleted).
  bool read_work_tree(const std::string& path, Side& side) {
    if (!reached_through_folders(base_, path)) return true;
    const fs::path file = base_ / path;
    struct stat status{};
    if (::lstat(file.c_str(), &status) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (S_ISLNK(status.st_mode)) {
      std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
      const ssize_t length = ::readlink(file.c_str(), target.data(), target.size());
      if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return false;
      target.resize(static_cast<std::size_t>(length));
      side.link_target = std::move(target);
      side.content = side.link_target;
      side.size = length;
      return true;
    }
    if (!S_ISREG(status.st_mode)) return true;
    side.size = status.st_size;
    if (side.size > big_file_threshold_) return true;  // binary, and never read
    git_filter_list* loaded = nullptr;
    if (filters_ && git_filter_list_load(&loaded, &repository_, nullptr, path.c_str(), GIT_FILTER_TO_ODB,
                                         GIT_FILTER_ALLOW_UNSAFE) < 0) {
      return false;
    }
    const FilterListPtr filters(loaded);
    if (git_filter_list_apply_to_file(&side.buffer.value, filters.get(), &repository_, path.c_str()) < 0) return false;
    side.content = {side.buffer.value.ptr, side.buffer.value.size};
    return true;
  }

  bool is_binary(const char* diff_attribute, const Side& old_side, const Side& new_side) {
    if (const auto decided = binary_by_attribute(diff_attribute)) return *decided;
    if (old_side.size > big_file_threshold_ || new_side.size > big_file_threshold_) return true;
    return holds_nul(old_side.content) || holds_nul(new_side.content);
  }

  // "-diff" (or "binary") says binary, a diff driver may say either; otherwise the content decides.
  std::optional<bool> binary_by_attribute(const char* value) {
    switch (git_attr_value(value)) {
      case GIT_ATTR_VALUE_FALSE:
        return true;
      case GIT_ATTR_VALUE_STRING: {
        int binary = 0;
        const std::string key = std::string("diff.") + value + ".binary";
        if (config_ != nullptr && git_config_get_bool(&binary, config_, key.c_str()) == 0) return binary != 0;
        return std::nullopt;
      }
      default:
        return std::nullopt;
    }
  }

  std::optional<std::pair<std::uint32_t, std::uint32_t>> count_lines(const std::string& path,
                                                                     std::string_view old_content,
                                                                     std::string_view new_content) {
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    options.flags = GIT_DIFF_FORCE_TEXT;  // binary content was told apart above, as git tells it
    options.context_lines = 0;
    git_patch* made = nullptr;
    if (git_patch_from_buffers(&made, old_content.data(), old_content.size(), path.c_str(), new_content.data(),
                               new_content.size(), path.c_str(), &options) < 0) {
      return std::nullopt;
    }
    const PatchPtr patch(made);
    std::size_t additions = 0;
    std::size_t deletions = 0;
    if (git_patch_line_stats(nullptr, &additions, &deletions, patch.get()) < 0) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(additions), static_cast<std::uint32_t>(deletions)};
  }

  git_repository& repository_;
  fs::path base_;
  git_config* config_;
  bool attributes_;
  bool filters_ = true;
  std::int64_t big_file_threshold_ = default_big_file_threshold;
};

}  // namespace

WorkTreeLineCounts count_work_tree_lines(git_repository& repository, const IndexFile& index,
                                         const std::vector<std::string>& paths) {
  auto snapshot = config_snapshot(repository);
  const bool attributes = !snapshot || attribute_files_exist(repository, **snapshot, index, paths);
  Counter counter(repository, snapshot ? snapshot->get() : nullptr, attributes);
  WorkTreeLineCounts result;
  const auto path_of = [](const IndexEntry& entry) -> std::string_view { return entry.path; };
  for (const auto& path : paths) {
    const auto [first, last] = std::ranges::equal_range(index.entries, std::string_view(path), std::less<>{}, path_of);
    if (first == last) continue;
    // Left without counts, as the command line leaves it.
    if (first->stat().size > counted_size_limit || too_big_to_count(base_folder(repository) / path)) continue;
    const auto counts = first->stage() == 0 ? counter.count(*first) : std::nullopt;
    if (!counts) {
      result.left_to_git.push_back(path);
      continue;
    }
    result.counts.insert_or_assign(path, *counts);
  }
  return result;
}

}  // namespace pelmor::git::inprocess
