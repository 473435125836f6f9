#pragma once
// A stored ChatGPT account as the settings window shows it: who it is, whether it is signed in
// with tokens on disk, and what its plan allows.

#include <optional>
#include <string>
#include <type_traits>

#include "support/record_description.h"

namespace pelmor::ai::chatgpt {

struct ChatGptAccountView {
  std::string id;
  std::string label;
  std::optional<std::string> email;
  bool signed_in = false;     // registered as signed in, and its tokens are there
  bool plan_enabled = false;  // signed in, and the tokens grant direct use of the plan
  bool plan_notice_acknowledged = false;

  friend bool operator==(const ChatGptAccountView&, const ChatGptAccountView&) = default;
};

// Written as a compact object with all six keys in this order, "email" null when there is none.
constexpr auto json_description(std::type_identity<ChatGptAccountView>) {
  return support::record<ChatGptAccountView>(
      "ChatGptAccountView", support::field("id", &ChatGptAccountView::id),
      support::field("label", &ChatGptAccountView::label),
      support::field(
          "email", &ChatGptAccountView::email,
          support::FieldRules{.read = support::ReadRule::optional, .write = support::WriteRule::null_when_absent}),
      support::field("signedIn", &ChatGptAccountView::signed_in),
      support::field("planEnabled", &ChatGptAccountView::plan_enabled),
      support::field("planNoticeAcknowledged", &ChatGptAccountView::plan_notice_acknowledged));
}

}  // namespace pelmor::ai::chatgpt
