#pragma once
// The places outside the program where a repository's folder can be opened, and the list the main
// window shows of them. The kind is read from the pages as a string or as {"<kind>":null}; the
// list is only written.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/json_record.h"

namespace pelmor::git {

enum class RepoOpenLocationKind {
  file_explorer,  // the desktop's file manager
  terminal,       // a terminal emulator, as the terminal settings choose it
  git_bash,       // a Windows program: every request for it fails here
};

struct RepoOpenLocation {
  RepoOpenLocationKind kind = RepoOpenLocationKind::file_explorer;
  std::string label;           // the text to show
  std::string fallback_label;  // a generic text for the same place
  std::optional<std::string> icon_data_url;
};

constexpr std::string_view command_type_name(std::type_identity<RepoOpenLocationKind>) {
  return "RepoOpenLocationKind";
}

constexpr auto json_description(std::type_identity<RepoOpenLocationKind>) {
  using enum RepoOpenLocationKind;
  return support::enumeration<RepoOpenLocationKind>(
      {{file_explorer, "fileExplorer"}, {terminal, "terminal"}, {git_bash, "gitBash"}});
}

constexpr auto json_description(std::type_identity<RepoOpenLocation>) {
  using R = RepoOpenLocation;
  using support::field;
  return support::record<R>("RepoOpenLocation", field("kind", &R::kind), field("label", &R::label),
                            field("fallbackLabel", &R::fallback_label),
                            field("iconDataUrl", &R::icon_data_url, support::null_when_absent));
}

}  // namespace pelmor::git
