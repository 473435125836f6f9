#pragma once
// Group names laid out as the toolkit's recently-used record takes them.

#include <glib.h>

#include <string>
#include <vector>

namespace pelmor::webview {

// A NULL-ended array of C strings for GtkRecentData.groups. The toolkit decides whether there are
// any groups by reading the array's first byte as if the array were a string: that byte is the low
// byte of the first name's address, so a name placed at an address ending in a zero byte would lose
// every group of the entry. The names are placed where that byte is not zero.
class RecentGroupNames {
 public:
  explicit RecentGroupNames(const std::vector<std::string>& names);
  RecentGroupNames(const RecentGroupNames&) = delete;
  RecentGroupNames& operator=(const RecentGroupNames&) = delete;

  gchar** array() { return pointers_.data(); }

 private:
  void place(const std::vector<std::string>& names, std::size_t offset);

  std::vector<char> text_;
  std::vector<gchar*> pointers_;
};

}  // namespace pelmor::webview
