#pragma once
// Replaces a file so that every reader, in any process, sees either the old contents or the new,
// never a mix, and a crash leaves one of the two on disk.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace pelmor::support {

// Options of replace_file_atomically; the defaults are what the program uses.
struct AtomicReplaceOptions {
  // The mode the file gets. Nothing: an existing file keeps its mode and a new one gets 0600.
  std::optional<mode_t> mode{};
  // False: a symbolic link at the path is refused rather than followed, and the temporary file
  // is checked to be the one written before it is renamed; for folders that others can write to.
  bool follow_links = true;
  // The temporary file's name, before the six random letters and digits that follow it in the
  // file's folder. Empty: "." and the file's name and ".", hidden and recognisable.
  std::string temporary_prefix{};
  // Runs after the temporary file is written and flushed, just before it is renamed over the
  // file; an error aborts the replacement. Only tests set it, to fail at the last moment.
  std::function<std::expected<void, std::string>(const std::filesystem::path& temporary)> before_rename;
};

// Writes `contents` to a temporary file beside `path`, flushes it and renames it over `path`, then
// flushes the folder. The file gets the options' mode, else an existing file's own, else 0600. If
// `path` is a symbolic link, the file it points at is replaced and the link stays (unless the
// options refuse links). On failure the temporary file is removed and the old file is left as it
// was.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path, std::string_view contents,
                                                         const AtomicReplaceOptions& options = {});

// Removes the temporary files that replacements of `path` left when their process was killed
// before the rename: this user's regular files named as those temporaries are (the options'
// prefix, and six letters or digits) in the folder they are made in. Only for a file whose every
// replacement holds a lock that the caller holds now: one running meanwhile would lose its
// temporary file. Failures are ignored; what cannot be removed is tried again next time.
void remove_abandoned_temporaries(const std::filesystem::path& path, const AtomicReplaceOptions& options = {});

// Hands one piece of the new contents to the temporary file; the error is the system's, with the
// file named.
using AtomicContentSink = std::function<std::expected<void, std::string>(std::string_view bytes)>;
// Writes the new contents piece by piece through the sink. An error of its own, or one the sink
// gave it, aborts the replacement with that text.
using AtomicContentWriter = std::function<std::expected<void, std::string>(const AtomicContentSink& sink)>;

// replace_file_atomically with contents that `writer` streams into the temporary file, for
// contents too large to hold in memory or made while they are written.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path,
                                                         const AtomicContentWriter& writer,
                                                         const AtomicReplaceOptions& options = {});

}  // namespace pelmor::support
