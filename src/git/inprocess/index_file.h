#pragma once
// The index file read by this program rather than by the library, which checksums the whole file
// on every read (git itself checks the sum only in fsck) and gives no access to the cached trees
// of the index. Versions 2 to 4 with SHA-1 ids; an index that needs an extension not understood
// here (a split or sparse index) is refused, and the caller asks git instead.

#include <git2.h>
#include <time.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmor::git::inprocess {

// What the index recorded of the file when it last looked at it.
struct IndexStat {
  std::uint32_t ctime_seconds = 0;
  std::uint32_t ctime_nanoseconds = 0;
  std::uint32_t mtime_seconds = 0;
  std::uint32_t mtime_nanoseconds = 0;
  std::uint32_t device = 0;
  std::uint32_t inode = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t size = 0;  // the low 32 bits of the size
};

// One entry, read in place from the index file: its fields are decoded when asked for, so that
// reading a large index touches little memory besides the file's own.
class IndexEntry {
 public:
  IndexEntry(std::string_view entry_path, const unsigned char* record, std::uint16_t extended_flags)
      : path(entry_path), record_(record), extended_flags_(extended_flags) {}

  std::string_view path;  // bytes as recorded, "/" between names; a NUL follows it

  IndexStat stat() const;
  std::uint32_t mode() const { return number(24); }
  const git_oid& id() const { return *reinterpret_cast<const git_oid*>(record_ + 40); }
  // Assume-valid, extended, stage and name length.
  std::uint16_t flags() const { return static_cast<std::uint16_t>(record_[60] << 8 | record_[61]); }
  // Skip-worktree and intent-to-add.
  std::uint16_t extended_flags() const { return extended_flags_; }

  unsigned stage() const { return (flags() >> 12) & 3; }
  bool assume_valid() const { return (flags() & 0x8000) != 0; }
  bool skip_worktree() const { return (extended_flags_ & 0x4000) != 0; }
  bool intent_to_add() const { return (extended_flags_ & 0x2000) != 0; }

 private:
  std::uint32_t number(std::size_t offset) const {
    const unsigned char* bytes = record_ + offset;
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  }

  const unsigned char* record_;  // the entry's fixed fields in the file
  std::uint16_t extended_flags_;
};

// A file mapped read-only into memory, unmapped when its owner goes.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const void* data, std::size_t size) : data_(data), size_(size) {}
  MappedFile(MappedFile&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  const void* data_ = nullptr;
  std::size_t size_ = 0;
};

// One folder of the cached trees: the tree id its entries make, when still valid.
struct CachedTree {
  std::string name;  // empty for the top folder
  bool valid = false;
  git_oid id{};
  std::vector<CachedTree> children;

  const CachedTree* child(std::string_view child_name) const;
};

struct IndexFile {
  MappedFile file;
  std::vector<char> rebuilt_paths;  // the paths of a version 4 index, whose file holds only their ends
  std::vector<IndexEntry> entries;  // sorted by path, then stage, as git writes them; views of the above
  CachedTree cached_trees;          // invalid top folder when the index has none
  // When the file was written: entries not older than this may have changed since unnoticed.
  struct timespec written{};
};

// The index at `path`; a missing file is an empty index. Refused, besides a damaged file, when a
// path is one git would not accept, the entries are out of order or repeated, or a version 4
// index's names would take many times the file's size.
std::expected<IndexFile, std::string> read_index_file(const std::filesystem::path& path);

// The index held in `file`, read and refused as read_index_file does; its write time is unset.
std::expected<IndexFile, std::string> read_index_mapping(MappedFile file);

}  // namespace pelmor::git::inprocess
