#pragma once
// Which commits carry a signature, and of what kind, read from the commit objects themselves:
// nothing is verified, so this is cheap enough for every row of the history list.

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelmor::git {

// Full commit id to "ssh" or "gpg" for each of `commit_ids` that has a signature header, from one
// git cat-file --batch. Empty when git fails or prints what cannot be read: no commit then counts
// as signed.
std::unordered_map<std::string, std::string> commit_signature_kinds(const std::filesystem::path& repository,
                                                                    const std::vector<std::string>& commit_ids);

}  // namespace pelmor::git
