#pragma once
// Index files made byte by byte, for the cases git never writes: the reader must refuse them.
// Only what the reader looks at is filled in; the ids are zero and the checksum is not computed.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor::test {

struct IndexRecord {
  std::string path;
  unsigned stage = 0;
};

inline void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Git's offset numbers of version 4: seven bits a byte, most significant first, each
// continuation adding one.
inline std::string varint(std::uint64_t value) {
  std::string bytes(1, static_cast<char>(value & 127));
  while ((value >>= 7) != 0) bytes.insert(bytes.begin(), static_cast<char>(128 | (--value & 127)));
  return bytes;
}

// An index of `version` (2, 3 or 4) holding `records` in the order given.
inline std::string index_bytes(unsigned version, const std::vector<IndexRecord>& records) {
  std::string out = "DIRC";
  put_u32(out, version);
  put_u32(out, static_cast<std::uint32_t>(records.size()));
  std::string_view previous;
  for (const auto& record : records) {
    const std::size_t start = out.size();
    for (int field = 0; field < 6; ++field) put_u32(out, 0);  // times, device, inode
    put_u32(out, 0100644);
    for (int field = 0; field < 3; ++field) put_u32(out, 0);  // uid, gid, size
    out.append(20, '\0');
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(record.path.size(), 0xFFF));
    const std::uint32_t flags = record.stage << 12 | length;
    out.push_back(static_cast<char>(flags >> 8));
    out.push_back(static_cast<char>(flags & 0xFF));
    if (version == 4) {
      std::size_t common = 0;
      while (common < previous.size() && common < record.path.size() && previous[common] == record.path[common]) {
        ++common;
      }
      out += varint(previous.size() - common);
      out += record.path.substr(common);
      out.push_back('\0');
    } else {
      out += record.path;
      out.push_back('\0');
      while ((out.size() - start) % 8 != 0) out.push_back('\0');
    }
    previous = record.path;
  }
  out.append(20, '\0');
  return out;
}

// The hostile indexes: each is refused by the reader.
struct HostileIndex {
  std::string name;
  std::string bytes;
};

inline std::vector<HostileIndex> hostile_indexes() {
  std::string deep;
  for (int component = 0; component < 300000; ++component) deep += component == 0 ? "a" : "/a";
  // A 60 KB name rebuilt for every entry: each adds three bytes to the file and 60 KB to memory.
  const std::string long_name(60 * 1024, 'n');
  std::vector<IndexRecord> rebuilt;
  for (int entry = 0; entry < 2000; ++entry) {
    rebuilt.push_back(
        {long_name + std::string{static_cast<char>('a' + entry / 676), static_cast<char>('a' + entry / 26 % 26),
                                 static_cast<char>('a' + entry % 26)}});
  }
  std::vector<HostileIndex> cases = {
      {"deep", index_bytes(2, {{deep}})},
      {"rebuilt", index_bytes(4, rebuilt)},
      {"unsorted", index_bytes(2, {{"b.txt"}, {"a.txt"}})},
      {"duplicate", index_bytes(3, {{"a.txt"}, {"a.txt"}})},
      {"stages_reversed", index_bytes(2, {{"a.txt", 3}, {"a.txt", 2}})},
  };
  for (const std::string path :
       {"../sibling/x", "/etc/passwd", "a//b", "a/./b", "a/", ".git/config", "sub/.GIT/x", ""}) {
    cases.push_back({"path " + path, index_bytes(2, {{path}})});
  }
  return cases;
}

}  // namespace pelmor::test
