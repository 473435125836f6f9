#include "config_file_sections.h"

#include <algorithm>
#include <cctype>

#include "support/ascii_characters.h"

namespace pelmor::git {

namespace {

constexpr char end_of_line = '\n';

// Reads the text as git does: "\r\n" is one line end, and the end of the text reads as a line end.
class ConfigReader {
 public:
  explicit ConfigReader(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
  }

  bool at_end() const { return at_ >= text_.size(); }
  std::size_t line() const { return line_; }

  char next() {
    if (at_end()) {
      at_ = text_.size() + 1;
      return end_of_line;
    }
    char c = text_[at_++];
    if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') c = text_[at_++];
    if (c == '\n') ++line_;
    return c;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_key_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; }

// The rest of `[name "subsection"]` after the blanks that follow the name.
bool read_subsection(ConfigReader& reader, std::string& subsection) {
  char c = 0;
  do {
    c = reader.next();
    if (c == end_of_line) return false;
  } while (is_space(c));
  if (c != '"') return false;
  for (;;) {
    c = reader.next();
    if (c == end_of_line) return false;
    if (c == '"') break;
    if (c == '\\') {
      c = reader.next();
      if (c == end_of_line) return false;
    }
    subsection.push_back(c);
  }
  return reader.next() == ']';
}

// A section header after its '['.
bool read_header(ConfigReader& reader, ConfigFileSection& section) {
  for (;;) {
    const char c = reader.next();
    if (c == ']') return !section.name.empty();
    if (is_space(c)) return read_subsection(reader, section.subsection.emplace());
    if (!is_key_char(c) && c != '.') return false;
    section.name.push_back(support::ascii_lower(c));
  }
}

// A value after its '=', to the end of its line (more lines when they are continued).
bool read_value(ConfigReader& reader) {
  bool quoted = false;
  bool comment = false;
  for (;;) {
    char c = reader.next();
    if (c == end_of_line) return !quoted;
    if (comment) continue;
    if (is_space(c) && !quoted) continue;
    if (!quoted && (c == ';' || c == '#')) {
      comment = true;
      continue;
    }
    if (c == '\\') {
      c = reader.next();
      if (c == end_of_line) continue;
      if (c != 't' && c != 'b' && c != 'n' && c != '\\' && c != '"') return false;
      continue;
    }
    if (c == '"') quoted = !quoted;
  }
}

// A variable after its first character.
bool read_variable(ConfigReader& reader) {
  char c = 0;
  do {
    c = reader.next();
  } while (is_key_char(c));
  while (c == ' ' || c == '\t') c = reader.next();
  if (c == end_of_line) return true;  // a variable without a value: true
  if (c != '=') return false;
  return read_value(reader);
}

}  // namespace

std::expected<std::vector<ConfigFileSection>, std::string> parse_config_file_sections(std::string_view text) {
  ConfigReader reader(text);
  std::vector<ConfigFileSection> sections;
  for (;;) {
    const std::size_t line = reader.line();
    const char c = reader.next();
    if (c == end_of_line) {
      if (reader.at_end()) return sections;
      continue;
    }
    if (is_space(c)) continue;
    if (c == '#' || c == ';') {
      while (reader.next() != end_of_line) {
      }
      continue;
    }
    bool read = false;
    if (c == '[') {
      read = read_header(reader, sections.emplace_back());
    } else if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
      if (sections.empty()) sections.emplace_back();
      ++sections.back().key_count;
      read = read_variable(reader);
    }
    if (!read) return std::unexpected("bad config line " + std::to_string(std::max(line, reader.line())));
  }
}

}  // namespace pelmor::git
