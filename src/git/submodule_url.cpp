#include "submodule_url.h"

#include "branch_state.h"
#include "git/git_runner.h"
#include "git/operation_result.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

void drop_trailing_slashes(std::string& text) {
  while (text.ends_with('/')) text.pop_back();
}

}  // namespace

bool is_relative_submodule_url(std::string_view url) {
  return url == "." || url == ".." || url.starts_with("./") || url.starts_with("../");
}

std::string submodule_url_base(const fs::path& repository) {
  auto args = GitArguments({"remote", "get-url"}).add_name("Remote name", default_remote_name(repository)).build();
  std::string base;
  if (args) {
    auto output = run_git(
        {.kind = GitRunKind::read, .arguments = *args, .working_directory = repository, .allowed_exit_codes = {2}});
    if (output) base = std::string(trim(*output));
  }
  drop_trailing_slashes(base);
  if (base.empty()) {
    base = path_to_string(repository);
    drop_trailing_slashes(base);
  }
  return base;
}

std::string default_remote_name(const fs::path& repository) {
  const auto branch = current_branch_name(repository);
  if (branch && *branch != "HEAD") {
    auto output = run_git({.kind = GitRunKind::read,
                           .arguments = {"config", "--get", "branch." + *branch + ".remote"},
                           .working_directory = repository,
                           .allowed_exit_codes = {1}});
    if (output && !trim(*output).empty()) return std::string(trim(*output));
  }
  return "origin";
}

std::string resolved_submodule_url(const fs::path& repository, std::string_view url) {
  if (!is_relative_submodule_url(url)) return std::string(url);
  return resolve_submodule_url(submodule_url_base(repository), url);
}

std::string resolve_submodule_url(std::string base, std::string_view url) {
  if (!is_relative_submodule_url(url)) return std::string(url);
  std::string_view rest = url;
  bool chopped_colon = false;
  while (rest.starts_with("../")) {
    rest.remove_prefix(3);
    if (chop_last_url_component(base)) chopped_colon = true;
  }
  if (rest == "..") {
    chop_last_url_component(base);
    return base;
  }
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest.empty() || rest == ".") return base;
  if (base.empty()) return std::string(rest);
  return base + (chopped_colon ? ":" : "/") + std::string(rest);
}

bool chop_last_url_component(std::string& text) {
  const auto separator = text.find_last_of(":/");
  if (separator == std::string::npos) {
    text.clear();
    return false;
  }
  const bool colon = text[separator] == ':';
  text.erase(separator);
  return colon;
}

}  // namespace pelmor::git
