/*
 * Checks how a file gets a readable type label, from the smallest step to the whole: a MIME token
 * into words, a full MIME type, a path's extension, and at last path and content together. Each
 * test is a table of inputs and expected labels, where nullopt means that no label can be given.
 */
#include "git/cli/file_type_label.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmor::git {
namespace {

using Label = std::optional<std::string>;

// The length must be given because the bytes contain zeros: built from the literal alone, the
// string would end after the first eight bytes.
const std::string png_bytes = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 29);

TEST(FileTypeLabel, MimeTokensAndTypesBecomeWords) {
  struct Case {
    std::string mime;
    Label label;
  };
  // In a full type only the part after a plus counts, so "image/svg+xml" gives "Xml", while the
  // bare token below keeps both words. An empty subtype falls back to the part before the slash.
  const std::vector<Case> cases = {
      {"text/plain", "Text"},
      {"text/markdown", "Markdown"},
      {"text/x-python; charset=utf-8", "Python"},
      {"TEXT/X-YAML", "Yaml"},
      {"text/", "Text"},
      {"image/png", "Png"},
      {"image/svg+xml", "Xml"},
      {"application/vnd.ms-excel", "Ms Excel"},
      {"application/x-", "Application"},
      {"plain", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_type_label_from_mime(c.mime), c.label) << c.mime;

  EXPECT_EQ(mime_token_to_label("svg+xml"), "Svg Xml");
  EXPECT_EQ(mime_token_to_label("x-vnd.foo__bar"), "Foo Bar");
  EXPECT_EQ(mime_token_to_label(" -_. "), std::nullopt);
}

TEST(FileTypeLabel, ExtensionsWithoutAType) {
  struct Case {
    std::string path;
    Label label;
  };
  // A name that merely starts with a dot has no extension, and an extension that is not valid
  // UTF-8 gives no label.
  const std::vector<Case> cases = {
      {"config.json", "JSON"}, {"a/b.toml", "TOML"},       {"x.markdown", "Markdown"}, {"x.foo-bar", "Foo Bar"},
      {"x.c++", "C"},          {"Makefile", std::nullopt}, {".bashrc", std::nullopt},  {"x.\xFF", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(generic_label_from_path_extension(c.path), c.label) << c.path;
}

TEST(FileTypeLabel, ContentAndNameDecideTogether) {
  struct Case {
    std::string path;
    std::optional<std::string> content;
    Label label;
  };
  // The "gone" rows have no content, so the extension decides alone. The byte E9 in the last row
  // is not valid UTF-8 there, yet the file still counts as text.
  const std::vector<Case> cases = {
      {"notes.md", "# Title\n", "Markdown"},
      {"data.json", "{}\n", "JSON"},  // a type outside "text/": the extension decides
      {"notes.txt", "plain\n", "Text"},
      {"README", "read me\n", "Text"},
      {"picture.png", png_bytes, "Png"},
      {"picture.dat", png_bytes, "Png"},  // the content shows what the name does not
      {"gone.png", std::nullopt, "Png"},
      {"gone.unknownext", std::nullopt, "Unknownext"},
      {"latin1.txt", "caf\xE9\n", "Text"},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_file_type_label(c.path, c.content), c.label) << c.path;
}

}  // namespace
}  // namespace pelmor::git
