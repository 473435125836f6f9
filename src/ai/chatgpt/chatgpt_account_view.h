#pragma once
// A stored ChatGPT account as the settings window shows it: who it is, whether it is signed in
// with tokens on disk, and what its plan allows.

#include <optional>
#include <string>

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

}  // namespace pelmor::ai::chatgpt
