#pragma once
// An HTTP answer with its header lines in name order, so that two answers that say the same thing
// compare equal whatever order a server wrote the lines in.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor::test {

inline std::string with_sorted_header_lines(std::string_view answer) {
  const std::size_t head_end = answer.find("\r\n\r\n");
  const std::size_t status_end = answer.find("\r\n");
  if (head_end == std::string_view::npos || status_end == head_end) return std::string(answer);
  std::vector<std::string_view> lines;
  std::string_view rest = answer.substr(status_end + 2, head_end - status_end - 2);
  while (true) {
    const std::size_t end = rest.find("\r\n");
    lines.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  std::ranges::sort(lines);
  std::string sorted(answer.substr(0, status_end + 2));
  for (const auto line : lines) sorted.append(line).append("\r\n");
  sorted.append(answer.substr(head_end + 2));
  return sorted;
}

}  // namespace pelmor::test
