#pragma once
// What a context preview tells the page before anything is sent: where the request would go, which
// files it would carry and which it keeps out, and how large it is against the limit. The reply of
// the commit, writing and conflict previews alike.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "settings/ai/ai_enumerations.h"
#include "support/record_description.h"

namespace pelmor::ai {

struct AiContextPreview {
  AiProvider provider = AiProvider::disabled;
  std::string destination_authority;
  std::string task;  // the previewed run's label: "commitMessage", "stagedReview", ...
  std::vector<std::string> files;
  std::vector<std::string> excluded_files;  // sensitive or excluded, never sent
  std::uint64_t context_size_kib = 0;       // rounded up
  std::uint32_t context_limit_kib = 0;
  bool includes_commit_history = false;

  friend bool operator==(const AiContextPreview&, const AiContextPreview&) = default;
};

constexpr auto json_description(std::type_identity<AiContextPreview>) {
  using R = AiContextPreview;
  using support::field;
  return support::record<R>(
      "AiContextPreview", field("provider", &R::provider), field("destinationAuthority", &R::destination_authority),
      field("task", &R::task), field("files", &R::files), field("excludedFiles", &R::excluded_files),
      field("contextSizeKib", &R::context_size_kib), field("contextLimitKib", &R::context_limit_kib),
      field("includesCommitHistory", &R::includes_commit_history));
}

}  // namespace pelmor::ai

namespace pelmor::support {
extern template std::string write_json(const ai::AiContextPreview&);
}  // namespace pelmor::support
