// libFuzzer target for the TOML editing layer, built with clang by run_toml_fuzz.sh. Any bytes go
// through the reader; a text toml++ accepts must come back byte for byte, in statements that cover
// it without gaps, with every key where toml++ reads it; its first keys must take a new value in
// place and leave cleanly, and new keys, a new section and the removal of a section must succeed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toml_edit.h"

namespace {

using namespace pelmor::support;

void require(bool condition, std::string_view what, std::string_view detail = {}) {
  if (condition) return;
  std::fprintf(stderr, "toml_edit_fuzz: %.*s %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void check_edits(const TomlDocument& original, const TomlStatement& statement) {
  TomlDocument document = original;
  auto done = toml_document_set_value(document, statement.path, toml::value<int64_t>(424242));
  require(done.has_value(), "a key could not be set:", done ? "" : done.error());
  const std::string& before = original.text;
  require(document.text == before.substr(0, statement.value_begin) + "424242" + before.substr(statement.value_end),
          "setting a key changed more than its value");

  document = original;
  done = toml_document_remove(document, statement.path);
  require(done.has_value(), "a key could not be removed:", done ? "" : done.error());
  require(toml_document_find(document, statement.path) == nullptr, "a removed key is still there");
}

// A new key at the root and in a table, a new section, and a table removed: each must succeed.
void check_structure_edits(const TomlDocument& original) {
  const toml::value<int64_t> value(7);
  if (toml_document_find(original, {"fuzz_new"}) == nullptr) {
    TomlDocument document = original;
    auto done = toml_document_insert_value(document, {"fuzz_new"}, value);
    require(done.has_value(), "a root key could not be inserted:", done ? "" : done.error());
    document = original;
    done = toml_document_insert_table(document, {"fuzz_new"});
    require(done.has_value(), "a section could not be inserted:", done ? "" : done.error());
  }
  for (const TomlStatement& statement : original.statements) {
    if (statement.kind != TomlStatementKind::table_header || statement.in_array_element) continue;
    TomlPath key = statement.path;
    key.emplace_back("fuzz_new");
    if (toml_document_find(original, key) == nullptr) {
      TomlDocument document = original;
      auto done = toml_document_insert_value(document, key, value);
      require(done.has_value(), "a key could not be inserted in a section:", done ? "" : done.error());
    }
    TomlDocument document = original;
    auto done = toml_document_remove(document, statement.path);
    require(done.has_value(), "a section could not be removed:", done ? "" : done.error());
    return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = toml_document_parse(text);
  if (!document) {
    // toml++ said no (its message carries the place); the statement reader must never be the one.
    require(!document.error().starts_with("unsupported TOML syntax"),
            "toml++ accepts what the reader does not:", document.error());
    require(document.error().find(" at line ") != std::string::npos, "an error without its place:", document.error());
    return 0;
  }
  require(document->text == text, "the text did not come back byte for byte");
  std::size_t at = 0;
  for (const TomlStatement& statement : document->statements) {
    require(statement.begin == at && statement.end > statement.begin, "the statements do not cover the text");
    at = statement.end;
  }
  require(at == text.size(), "the statements stop before the end of the text");

  int edited = 0;
  for (const TomlStatement& statement : document->statements) {
    if (statement.kind != TomlStatementKind::key_value || statement.in_array_element) continue;
    require(toml_document_find(*document, statement.path) != nullptr, "a key toml++ does not have");
    if (edited++ < 3) check_edits(*document, statement);
  }
  check_structure_edits(*document);
  return 0;
}
