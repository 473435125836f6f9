#pragma once
// Branch rows as one line of text each, for comparing branch lists as tables:
// "name|*|remote|upstream|status|ahead/behind", "-" for no upstream.

#include <string>
#include <vector>

#include "git/records/reference_replies.h"

namespace pelmor::test {

inline std::vector<std::string> describe_branches(const std::vector<git::BranchInfo>& branches) {
  std::vector<std::string> texts;
  for (const auto& b : branches) {
    const char* status = b.upstream_status == git::UpstreamStatus::tracked   ? "tracked"
                         : b.upstream_status == git::UpstreamStatus::missing ? "missing"
                                                                             : "none";
    texts.push_back(b.name + "|" + (b.is_current ? "*" : "") + "|" + (b.is_remote ? "remote" : "") + "|" +
                    b.upstream.value_or("-") + "|" + status + "|" + std::to_string(b.ahead) + "/" +
                    std::to_string(b.behind));
  }
  return texts;
}

}  // namespace pelmor::test
