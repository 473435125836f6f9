#include "index_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "support/ascii_characters.h"
#include "support/file_descriptor.h"

namespace pelmor::git::inprocess {

namespace {

constexpr std::size_t hash_size = GIT_OID_RAWSZ;
// ctime, mtime, dev, ino, mode, uid, gid and size, then the id and the flags.
constexpr std::size_t fixed_entry_size = std::size_t{10} * 4 + hash_size + 2;
// No file of a longer path can be reached in the work tree (PATH_MAX), by git or by this program.
constexpr std::size_t longest_path = 4096;
// The names of a version 4 index are rebuilt from the ends it holds; a real index's names take at
// most a few times its size, a crafted one's could take thousands of times.
constexpr std::size_t rebuilt_bytes_per_file_byte = 8;

// Reads the big-endian numbers and byte runs of the file, never past its end.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  std::size_t position() const { return position_; }
  std::size_t left() const { return data_.size() - position_; }
  bool skip(std::size_t count) {
    if (left() < count) return false;
    position_ += count;
    return true;
  }
  std::optional<std::uint32_t> u32() {
    if (left() < 4) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data_.data() + position_);
    position_ += 4;
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  }
  std::optional<std::uint16_t> u16() {
    if (left() < 2) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data_.data() + position_);
    position_ += 2;
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  }
  std::optional<std::string_view> bytes(std::size_t count) {
    if (left() < count) return std::nullopt;
    const std::string_view run = data_.substr(position_, count);
    position_ += count;
    return run;
  }
  // The text up to the next `end` (a NUL unless told), which is passed over.
  std::optional<std::string_view> text(char end_mark = '\0') {
    const std::size_t end = data_.find(end_mark, position_);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view run = data_.substr(position_, end - position_);
    position_ = end + 1;
    return run;
  }
  // The offset numbers of version 4: seven bits a byte, each continuation adding one.
  std::optional<std::uint64_t> varint() {
    if (left() == 0) return std::nullopt;
    auto byte = static_cast<unsigned char>(data_[position_++]);
    std::uint64_t value = byte & 127;
    while ((byte & 128) != 0) {
      if (left() == 0 || value >= (std::uint64_t{1} << 56)) return std::nullopt;
      byte = static_cast<unsigned char>(data_[position_++]);
      value = ((value + 1) << 7) | (byte & 127);
    }
    return value;
  }

 private:
  std::string_view data_;
  std::size_t position_ = 0;
};

// Where an entry's name is: in the file itself, or (version 4) in the rebuilt paths.
struct NameSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The whole file, mapped; none when there is no such file.
std::expected<std::optional<MappedFile>, std::string> map_whole(const std::filesystem::path& path,
                                                                struct stat& status) {
  const support::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open() && errno == ENOENT) return std::nullopt;
  if (!file.is_open()) return std::unexpected(std::strerror(errno));
  if (::fstat(file.get(), &status) != 0) return std::unexpected(std::strerror(errno));
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size == 0) return MappedFile();  // nothing to map; refused by the reader as too short
  // Populated at once: one call instead of a fault for every page.
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
  if (data == MAP_FAILED) return std::unexpected(std::strerror(errno));
  return MappedFile(data, size);
}

// Whether git would take `path` into an index: relative, and no component empty, ".", ".." or
// ".git" in any letter case.
bool is_index_path(std::string_view path) {
  if (path.empty() || path.size() > longest_path) return false;
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (component.empty() || component == "." || component == ".." ||
        support::equals_ignoring_ascii_case(component, ".git")) {
      return false;
    }
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

// Reads one entry's fixed fields and finds its name; `previous` is the name before it, which a
// version 4 entry names only the end of.
std::optional<std::string> read_entry(Reader& reader, unsigned version, std::string_view file,
                                      std::vector<char>& rebuilt, const NameSpan previous, NameSpan& name,
                                      const unsigned char*& record, std::uint16_t& extended_flags) {
  const std::size_t start = reader.position();
  if (!reader.skip(fixed_entry_size)) return "an entry is cut short";
  record = reinterpret_cast<const unsigned char*>(file.data() + start);
  const auto flags = static_cast<std::uint16_t>(record[60] << 8 | record[61]);
  extended_flags = 0;
  if ((flags & 0x4000) != 0) {
    if (version < 3) return "an entry has extended flags in a version 2 index";
    const auto extended = reader.u16();
    if (!extended) return "an entry is cut short";
    extended_flags = *extended;
  }
  if (version == 4) {
    const auto dropped = reader.varint();
    const auto suffix = dropped ? reader.text() : std::nullopt;
    if (!suffix || *dropped > previous.length) return "an entry's name is damaged";
    const std::size_t kept = previous.length - *dropped;
    name = {.offset = rebuilt.size(), .length = kept + suffix->size()};
    if (name.offset + name.length + 1 > rebuilt_bytes_per_file_byte * file.size()) {
      return "the entries' names take too much memory";
    }
    // Each name ends in a NUL there too, as in the file.
    rebuilt.resize(name.offset + name.length + 1);
    std::memmove(rebuilt.data() + name.offset, rebuilt.data() + previous.offset, kept);
    std::memcpy(rebuilt.data() + name.offset + kept, suffix->data(), suffix->size());
    rebuilt.back() = '\0';
    return std::nullopt;
  }
  const std::size_t name_start = reader.position();
  const auto text = reader.text();
  if (!text) return "an entry's name is damaged";
  name = {.offset = name_start, .length = text->size()};
  // NULs pad each entry to a multiple of eight bytes; the name's own NUL is the first of them.
  const std::size_t length = reader.position() - start;
  if (!reader.skip((8 - length % 8) % 8)) return "an entry is cut short";
  return std::nullopt;
}

// The cached trees: each folder as its name, its entry count (-1 when no longer valid), its number
// of subfolders and, when valid, its tree id; its subfolders follow it.
std::optional<CachedTree> read_cached_tree(Reader& reader, int depth) {
  if (depth > 4096) return std::nullopt;
  const auto name = reader.text();
  if (!name) return std::nullopt;
  const auto counts = reader.text('\n');
  if (!counts || counts->size() > 40) return std::nullopt;
  long entry_count = 0;
  long subtrees = 0;
  if (std::sscanf(std::string(*counts).c_str(), "%ld %ld", &entry_count, &subtrees) != 2 || subtrees < 0) {
    return std::nullopt;
  }
  CachedTree tree{.name = std::string(*name), .valid = entry_count >= 0};
  if (tree.valid) {
    const auto id = reader.bytes(hash_size);
    if (!id) return std::nullopt;
    std::memcpy(tree.id.id, id->data(), hash_size);
  }
  for (long i = 0; i < subtrees; ++i) {
    auto child = read_cached_tree(reader, depth + 1);
    if (!child) return std::nullopt;
    tree.children.push_back(std::move(*child));
  }
  return tree;
}

}  // namespace

IndexStat IndexEntry::stat() const {
  return {.ctime_seconds = number(0),
          .ctime_nanoseconds = number(4),
          .mtime_seconds = number(8),
          .mtime_nanoseconds = number(12),
          .device = number(16),
          .inode = number(20),
          .uid = number(28),
          .gid = number(32),
          .size = number(36)};
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    MappedFile gone(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<void*>(data_), size_);
}

const CachedTree* CachedTree::child(std::string_view child_name) const {
  for (const auto& candidate : children) {
    if (candidate.name == child_name) return &candidate;
  }
  return nullptr;
}

std::expected<IndexFile, std::string> read_index_file(const std::filesystem::path& path) {
  struct stat status{};
  auto mapped = map_whole(path, status);
  if (!mapped) return std::unexpected(std::move(mapped.error()));
  if (!*mapped) return IndexFile{};
  auto index = read_index_mapping(std::move(**mapped));
  if (index) index->written = status.st_mtim;
  return index;
}

std::expected<IndexFile, std::string> read_index_mapping(MappedFile mapped) {
  IndexFile index;
  index.file = std::move(mapped);
  const std::string_view file = index.file.bytes();
  if (file.size() < 12 + hash_size) return std::unexpected("the index is too short");
  Reader reader(file.substr(0, file.size() - hash_size));
  const auto signature = reader.bytes(4);
  const auto version = reader.u32();
  const auto count = reader.u32();
  if (!signature || *signature != "DIRC" || !version || !count) return std::unexpected("the index has no valid header");
  if (*version < 2 || *version > 4) return std::unexpected("index version " + std::to_string(*version));
  if (*count > reader.left() / fixed_entry_size) return std::unexpected("the index is cut short");
  index.entries.reserve(*count);
  std::vector<NameSpan> rebuilt_names;  // version 4 only
  NameSpan name;
  for (std::size_t position = 0; position < *count; ++position) {
    const unsigned char* record = nullptr;
    std::uint16_t extended_flags = 0;
    if (auto problem = read_entry(reader, *version, file, index.rebuilt_paths, name, name, record, extended_flags)) {
      return std::unexpected(std::move(*problem));
    }
    index.entries.emplace_back(*version == 4 ? std::string_view() : file.substr(name.offset, name.length), record,
                               extended_flags);
    if (*version == 4) rebuilt_names.push_back(name);
  }
  // The rebuilt names are viewed once they no longer move.
  const std::string_view rebuilt(index.rebuilt_paths.data(), index.rebuilt_paths.size());
  for (std::size_t position = 0; position < rebuilt_names.size(); ++position) {
    index.entries[position].path = rebuilt.substr(rebuilt_names[position].offset, rebuilt_names[position].length);
  }
  while (reader.left() > 0) {
    const auto tag = reader.bytes(4);
    const auto size = tag ? reader.u32() : std::nullopt;
    const auto body = size ? reader.bytes(*size) : std::nullopt;
    if (!body) return std::unexpected("an extension of the index is cut short");
    // Upper-case names are optional extensions; any other one changes how the entries are read.
    if ((*tag)[0] < 'A' || (*tag)[0] > 'Z') return std::unexpected("index extension " + std::string(*tag));
    if (*tag != "TREE" || body->empty()) continue;
    Reader tree_reader(*body);
    if (auto tree = read_cached_tree(tree_reader, 0)) index.cached_trees = std::move(*tree);
  }
  // Checked once the extensions are known: a split index's own entries need not be whole. What
  // reads the entries finds a path's stages, and a folder's entries, next to each other.
  for (std::size_t position = 0; position < index.entries.size(); ++position) {
    const IndexEntry& entry = index.entries[position];
    if (!is_index_path(entry.path)) return std::unexpected("an entry's path is not one git accepts");
    if (position == 0) continue;
    const IndexEntry& before = index.entries[position - 1];
    const int order = before.path.compare(entry.path);
    if (order > 0 || (order == 0 && before.stage() >= entry.stage())) {
      return std::unexpected("the entries are not sorted, or one is there twice");
    }
  }
  return index;
}

}  // namespace pelmor::git::inprocess
