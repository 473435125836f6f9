#pragma once
// A short, human-readable label of a file's type ("Png", "JSON", "Markdown", "Text") from its
// content and its name, with the MIME database of the desktop (GIO's content types).

#include <optional>
#include <string>
#include <string_view>

namespace pelmor::git {

// The label for a file at `path` (its name decides the extension) whose content is `content`,
// absent when the content could not be read.
std::optional<std::string> detect_file_type_label(std::string_view path, const std::optional<std::string>& content);

// The MIME type the file name's extension gives, a "text/" one preferred; none without an extension.
std::optional<std::string> preferred_mime_from_path(std::string_view path);

// The MIME type the leading bytes of `content` show, when they show one.
std::optional<std::string> sniffed_mime_type(std::string_view content);

// "text/markdown" gives "Markdown", "image/svg+xml" gives "Xml", "text/plain" gives "Text".
std::optional<std::string> file_type_label_from_mime(std::string_view mime_type);

// "x-yaml" gives "Yaml", "vnd.ms-excel" gives "Ms Excel", "svg+xml" gives "Svg Xml".
std::optional<std::string> mime_token_to_label(std::string_view token);

// "json" gives "JSON" (four letters or digits at most), "markdown" gives "Markdown".
std::optional<std::string> generic_label_from_path_extension(std::string_view path);

}  // namespace pelmor::git
