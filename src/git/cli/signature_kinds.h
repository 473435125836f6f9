#pragma once
// Which commits carry a signature, and of what kind, read from the commits' own headers: nothing
// is verified, so this is cheap enough for every row of the history list.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "git/git_arguments.h"

namespace pelmor::git {

// Full commit id to "ssh" or "gpg" for each of `commit_ids` that has a signature header, from one
// git cat-file --batch. Empty when git fails or prints what cannot be read: no commit then counts
// as signed.
std::unordered_map<std::string, std::string> commit_signature_kinds(const std::filesystem::path& repository,
                                                                    const std::vector<std::string>& commit_ids);

// The arguments of a `git log --pretty=raw` run over the commits of HEAD's history that `bounds`
// (a log run's "-n" and "--skip=") pick, so that it can run beside the run that lists them.
GitArgumentList raw_log_arguments(const GitArgumentList& bounds);

// The same map from the output of such a raw log. Empty when the output cannot be read.
std::unordered_map<std::string, std::string> signature_kinds_from_raw_log(std::string_view output);

// The same, read a line at a time, for a raw log too long to hold whole.
class RawLogSignatures {
 public:
  void add_line(std::string_view line);
  // Empty when a line could not be read.
  std::unordered_map<std::string, std::string> kinds() &&;

 private:
  std::unordered_map<std::string, std::string> kinds_;
  std::string commit_;
  bool in_headers_ = false;
  bool unreadable_ = false;
};

}  // namespace pelmor::git
