/*
 * Turns a file's name and content into a short type label. Content that is valid UTF-8 is treated
 * as text and labelled from the name alone; other content is sniffed first, and the name is the
 * fallback. MIME types from GIO are cut down to "type/subtype" and then split into capitalised
 * words. When the name gives no MIME type, the extension itself or the word "Text" serves.
 */
#include "file_type_label.h"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "git/text_trim.h"
#include "support/ascii_characters.h"
#include "support/glib_handles.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

namespace {

// Enough for every magic rule of the MIME database, without scanning a whole large file.
constexpr std::size_t sniffed_bytes = std::size_t{64} * 1024;

using GText = support::GCharPtr;

// The extension of the file name, without its dot; none when it has none or is not UTF-8.
std::optional<std::string> extension_of(std::string_view path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  // A size below 2 covers no extension and a lone dot, as in "name.". "a.tar.gz" gives "gz", and
  // ".bashrc" gives none because a leading dot starts no extension.
  if (extension.size() < 2 || !support::is_valid_utf8(extension)) return std::nullopt;
  return extension.substr(1);
}

// A content type of GIO as a MIME type reduced to type and subtype, in lower case; none for the
// "unknown" GIO answers when nothing matched.
std::optional<std::string> mime_essence(const gchar* content_type, gboolean uncertain) {
  if (content_type == nullptr) return std::nullopt;
  const GText mime(g_content_type_get_mime_type(content_type));
  if (!mime) return std::nullopt;
  // Cuts off parameters: "Text/Plain; charset=utf-8" becomes "text/plain".
  std::string essence =
      support::ascii_lowered(trim(std::string_view(mime.get()).substr(0, std::string_view(mime.get()).find(';'))));
  // The generic type is dropped only when GIO was unsure; a certain answer is kept.
  if (essence.empty() || (uncertain && essence == "application/octet-stream")) return std::nullopt;
  return essence;
}

std::optional<std::string> first_label(std::initializer_list<std::string_view> tokens) {
  for (std::string_view token : tokens) {
    if (auto label = mime_token_to_label(token)) return label;
  }
  return std::nullopt;
}

std::string_view after_last_plus(std::string_view subtype) {
  const auto plus = subtype.rfind('+');
  // "svg+xml" gives "xml". Nothing after the plus gives an empty token, which first_label passes
  // over for the next one.
  return plus == std::string_view::npos ? subtype : subtype.substr(plus + 1);
}

std::string extension_label_or_text(std::string_view path) {
  return generic_label_from_path_extension(path).value_or("Text");
}

}  // namespace

std::optional<std::string> preferred_mime_from_path(std::string_view path) {
  const auto extension = extension_of(path);
  if (!extension) return std::nullopt;
  // Only the extension counts, not the rest of the name.
  const std::string name = "file." + *extension;
  gboolean uncertain = FALSE;
  // No data is passed, so the guess rests on the name alone.
  const GText type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
  return mime_essence(type.get(), uncertain);
}

std::optional<std::string> sniffed_mime_type(std::string_view content) {
  const std::size_t size = std::min(content.size(), sniffed_bytes);
  gboolean uncertain = FALSE;
  const GText type(g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(content.data()), size, &uncertain));
  return mime_essence(type.get(), uncertain);
}

std::optional<std::string> file_type_label_from_mime(std::string_view mime_type) {
  const std::string essence = support::ascii_lowered(trim(mime_type.substr(0, mime_type.find(';'))));
  const auto slash = essence.find('/');
  // Without a slash there is no subtype to name.
  if (slash == std::string::npos) return std::nullopt;
  const std::string_view type = std::string_view(essence).substr(0, slash);
  const std::string_view subtype = std::string_view(essence).substr(slash + 1);
  if (type == "text") {
    if (subtype == "plain") return "Text";
    return first_label({after_last_plus(subtype), subtype}).value_or("Text");
  }
  // The main type is the last resort: "image/" gives "Image". Unlike text, other types have no
  // fixed word to fall back on, so the result may be absent.
  return first_label({after_last_plus(subtype), subtype, type});
}

std::optional<std::string> mime_token_to_label(std::string_view token) {
  std::string rest = support::ascii_lowered(trim(token));
  // Repeats because prefixes can be stacked: "vnd.x-foo" loses "vnd.", then "x-", and ends as
  // "Foo".
  while (rest.size() > 1 && (rest.starts_with("x-") || rest.starts_with("vnd."))) {
    rest.erase(0, rest.starts_with("x-") ? 2 : 4);
  }
  std::string label;
  std::string_view words = rest;
  while (!words.empty()) {
    const auto end = words.find_first_of("-_.+");
    std::string word(words.substr(0, end));
    words.remove_prefix(end == std::string_view::npos ? words.size() : end + 1);
    // Separators in a row leave empty words, so "a--b" gives "A B".
    if (word.empty()) continue;
    word[0] = support::ascii_upper(word[0]);
    if (!label.empty()) label += ' ';
    label += word;
  }
  if (label.empty()) return std::nullopt;
  return label;
}

std::optional<std::string> generic_label_from_path_extension(std::string_view path) {
  const auto extension = extension_of(path);
  if (!extension) return std::nullopt;
  std::string kept;
  bool punctuation = false;
  for (char c : trim(*extension)) {
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const bool allowed_punctuation = c == '+' || c == '-' || c == '.' || c == '_';
    // Other characters are dropped, not refused; only when none is left is there no label.
    if (!letter_or_digit && !allowed_punctuation) continue;
    punctuation = punctuation || allowed_punctuation;
    kept += c;
  }
  if (kept.empty()) return std::nullopt;
  // Short plain extensions are taken for abbreviations: four characters stay in capitals, while
  // "html5" with five becomes "Html5".
  if (kept.size() <= 4 && !punctuation) {
    std::ranges::transform(kept, kept.begin(), support::ascii_upper);
    return kept;
  }
  return mime_token_to_label(kept);
}

std::optional<std::string> detect_file_type_label(std::string_view path, const std::optional<std::string>& content) {
  const std::optional<std::string> by_name = preferred_mime_from_path(path);
  if (content && support::is_valid_utf8(*content)) {
    // A name type outside "text/" is ignored for text. Should the name of a ".ts" source file
    // suggest "video/mp2t", the label is still "TS", from the extension.
    if (by_name && by_name->starts_with("text/")) {
      if (auto label = file_type_label_from_mime(*by_name)) return label;
    }
    return extension_label_or_text(path);
  }
  if (content) {
    // Content that is not UTF-8 is judged by its bytes before its name, so a wrong extension does
    // not decide the label.
    if (auto sniffed = sniffed_mime_type(*content)) {
      if (auto label = file_type_label_from_mime(*sniffed)) return label;
    }
  }
  // Reached when the content could not be read or its bytes gave no label.
  if (by_name) return file_type_label_from_mime(*by_name);
  return extension_label_or_text(path);
}

}  // namespace pelmor::git
