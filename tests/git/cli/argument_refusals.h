#pragma once
// Values from a request that must never reach git as they are, by the refusal each earns, for the
// tests that show a check refuses them all before git runs. A test takes the kinds its check
// refuses and the texts of those refusals for its value's label.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor::test {

enum class RefusalKind {
  blank,       // empty once trimmed
  option,      // git would read it as an option, some as one that runs a program
  padded,      // an option once the blanks before it are trimmed, as most checks trim
  whitespace,  // a name with whitespace inside
  control,     // a control character inside
};

struct HostileArgument {
  std::string text;
  RefusalKind kind;
};

inline const std::vector<HostileArgument>& hostile_arguments() {
  using enum RefusalKind;
  static const std::vector<HostileArgument> all = {
      {"", blank},
      {" ", blank},
      {"   ", blank},
      {" \t", blank},
      {"-", option},
      {"-f", option},
      {"-x", option},
      {"-i", option},
      {"-D", option},
      {"--abort", option},
      {"--help", option},
      {"--exec=touch pwned", option},
      {"--upload-pack=touch owned", option},
      {"--receive-pack=touch owned", option},
      {"--output=/tmp/x", option},
      {" -p", padded},
      {" --delete", padded},
      {"two words", whitespace},
      {"a b", whitespace},
      {"my remote", whitespace},
      {"my\tremote", whitespace},
      {"my\xC2\xA0remote", whitespace},
      {"a\x01"
       "b",
       control},
      {"a\x7F", control},
  };
  return all;
}

// The hostile arguments of the given kinds, in the table's order.
inline std::vector<HostileArgument> hostile_arguments(std::initializer_list<RefusalKind> kinds) {
  std::vector<HostileArgument> chosen;
  for (const auto& argument : hostile_arguments())
    for (RefusalKind kind : kinds)
      if (argument.kind == kind) chosen.push_back(argument);
  return chosen;
}

// The texts the checks give after "Invalid input: " for a value named `label`; a check with other
// words for one kind sets that member.
struct RefusalTexts {
  std::string blank;
  std::string option;
  std::string whitespace;
  std::string control;

  const std::string& of(RefusalKind kind) const {
    switch (kind) {
      case RefusalKind::blank:
        return blank;
      case RefusalKind::option:
      case RefusalKind::padded:
        return option;
      case RefusalKind::whitespace:
        return whitespace;
      case RefusalKind::control:
        break;
    }
    return control;
  }
};

inline RefusalTexts refusal_texts(std::string_view label) {
  const std::string named = "Invalid input: " + std::string(label);
  return {.blank = named + " cannot be empty",
          .option = named + " cannot start with '-'",
          .whitespace = named + " cannot contain whitespace",
          .control = named + " contains invalid control characters"};
}

}  // namespace pelmor::test
