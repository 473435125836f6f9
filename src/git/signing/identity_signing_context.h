#pragma once
// The gpg.format in effect for an identity scope, as the
// configuration stands or as it would stand once the scope's own file had the pending change (the
// format set, or removed). Nothing is written: git lists the configuration, the pending value is
// put where git would read it in the scope's file, and the last value read wins. Every failure is
// PELMOR_ERROR_IDENTITY_SIGNING_CONTEXT_FAILED alone.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "git/git_arguments.h"
#include "git/records/signing_records.h"

namespace pelmor::git::signing {

inline constexpr std::string_view signing_context_failed_code = "PELMOR_ERROR_IDENTITY_SIGNING_CONTEXT_FAILED";

// How one git run ended: its exit code (0 or one of those accepted) and its standard output.
struct GitOutput {
  int exit_code = 0;
  std::string stdout_bytes;
};

// Runs git in `folder` to its end; another exit code than 0 and `accepted` fails, as does a git
// that cannot start.
using GitOutputRunner = std::expected<GitOutput, std::string> (*)(const std::filesystem::path& folder,
                                                                  const git::GitArgumentList& arguments,
                                                                  const std::vector<int>& accepted);
std::expected<GitOutput, std::string> git_output(const std::filesystem::path& folder,
                                                 const git::GitArgumentList& arguments,
                                                 const std::vector<int>& accepted);

std::expected<git::IdentitySigningContext, std::string> signing_context(
    const git::IdentitySigningContextRequest& request, GitOutputRunner run = git_output);

}  // namespace pelmor::git::signing
