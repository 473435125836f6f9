/*
 * Lays the names out as C strings in one buffer, with a null-terminated array of pointers into it.
 */
#include "webview/recent_group_names.h"

#include <cstring>

namespace pelmor::webview {

RecentGroupNames::RecentGroupNames(const std::vector<std::string>& names) {
  std::size_t size = 1;  // room to move the names one byte on
  for (const auto& name : names) size += name.size() + 1;
  text_.assign(size, '\0');
  place(names, 0);
  // Looks at the first byte in memory of the first pointer. On a little-endian machine that is the
  // address's lowest byte, so an address ending in 00 ends in 01 after the move.
  if (!names.empty() && *reinterpret_cast<const unsigned char*>(pointers_.data()) == 0) place(names, 1);
}

void RecentGroupNames::place(const std::vector<std::string>& names, std::size_t offset) {
  pointers_.clear();
  char* at = text_.data() + offset;
  for (const auto& name : names) {
    std::memcpy(at, name.data(), name.size());
    at[name.size()] = '\0';
    pointers_.push_back(at);
    at += name.size() + 1;
  }
  pointers_.push_back(nullptr);
}

}  // namespace pelmor::webview
