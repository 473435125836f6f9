#include "diff.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <variant>

#include "file_type_label.h"
#include "git/counted_size.h"
#include "git/file_reads.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/porcelain_output.h"
#include "git/record_fields.h"
#include "git/submodule_status.h"
#include "git/text_trim.h"
#include "git/work_tree_paths.h"
#include "staged_rename.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// User settings such as color.diff=always or diff.external must not change what is parsed, and no
// textconv command runs because a file was clicked.
const GitArgumentList plain_diff = [] {
  GitArgumentList options = {"--no-color"};
  options.insert(options.end(), read_diff_options.begin(), read_diff_options.end());
  return options;
}();

// A change beyond either limit is answered as too large to show: its lines would take the
// program's memory and the page's time, and nobody reads them one by one.
constexpr std::uint64_t diff_size_limit = counted_size_limit;  // bytes of the file on either side
constexpr std::size_t diff_line_limit = 50'000;                // lines of the diff, or of a new file

// Calls `visit` with each line of `text`, without its "\n" and one "\r" before it, and whether it
// had that "\r".
template <typename Visit>
void for_each_raw_line(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    const bool carriage_return = line.ends_with('\r');
    if (carriage_return) line.remove_suffix(1);
    visit(line, carriage_return);
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  for_each_raw_line(text, [&](std::string_view line, bool) { visit(line); });
}

// The sizes of the two sides of the change, where they are known: for the work tree against the
// index, the index's copy and the file itself; for the index against HEAD, HEAD's copy and the
// index's.
struct SideSizes {
  std::optional<std::uint64_t> old_side;
  std::optional<std::uint64_t> new_side;

  std::uint64_t largest() const { return std::max(old_side.value_or(0), new_side.value_or(0)); }
  // The size shown: the file as the change leaves it, or as it was when the change deletes it.
  std::uint64_t shown() const { return new_side ? *new_side : old_side.value_or(0); }
};

// The sizes of the blobs `names` stand for ("HEAD:<path>", ":0:<path>"), in order; absent for a
// name git cannot find. One git run answers them all without reading the blobs.
std::vector<std::optional<std::uint64_t>> blob_sizes(const fs::path& repository,
                                                     const std::vector<std::string>& names) {
  std::vector<std::optional<std::uint64_t>> sizes(names.size());
  std::string input;
  for (const std::string& name : names) input += name + "\n";
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"cat-file", "--batch-check"},
                         .working_directory = repository,
                         .standard_input = std::move(input)});
  if (!output) return sizes;
  std::size_t position = 0;
  for_each_line(*output, [&](std::string_view line) {
    if (position >= sizes.size()) return;
    const auto words = split_words(line);
    std::uint64_t size = 0;
    if (words.size() == 3 && words[1] == "blob") {
      const auto [end, error] = std::from_chars(words[2].data(), words[2].data() + words[2].size(), size);
      if (error == std::errc() && end == words[2].data() + words[2].size()) sizes[position] = size;
    }
    ++position;
  });
  return sizes;
}

// `head_path`: where HEAD holds the staged file's old side, its own path unless it was renamed.
SideSizes side_sizes(const fs::path& repository, const std::string& path, const std::string& head_path, bool staged) {
  // A name is one line of git's input: a path holding a line break is not asked about.
  if (path.find('\n') != std::string::npos || head_path.find('\n') != std::string::npos) return {};
  const std::string in_index = ":0:" + path;
  if (staged) {
    const auto sizes = blob_sizes(repository, {"HEAD:" + head_path, in_index});
    return {.old_side = sizes[0], .new_side = sizes[1]};
  }
  SideSizes sizes{.old_side = blob_sizes(repository, {in_index})[0]};
  struct stat metadata{};
  if (::lstat((repository / path).c_str(), &metadata) == 0 && S_ISREG(metadata.st_mode)) {
    sizes.new_side = static_cast<std::uint64_t>(metadata.st_size);
  }
  return sizes;
}

bool too_many_lines(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count(text, '\n')) > diff_line_limit;
}

// The work tree's copy, for its type: never a FIFO, a device or a link's target.
std::optional<std::string> read_bytes(const fs::path& path) {
  auto bytes = read_file_bytes(path, {.limit = diff_size_limit});
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<std::string> index_bytes(const fs::path& repository, std::string_view path) {
  auto bytes = run_git({.kind = GitRunKind::read,
                        .arguments = {"show", ":" + std::string(path)},
                        .working_directory = repository,
                        .output = GitOutputForm::bytes});
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The style git names for one side in `ls-files --eol` ("lf", "crlf", "mixed"); anything else
// ("none", "-text" for what git takes as binary, "" for no such copy) has no style to show.
LineEndingStyle style_from_git(std::string_view value) {
  if (value == "lf") return LineEndingStyle::lf;
  if (value == "crlf") return LineEndingStyle::crlf;
  if (value == "mixed") return LineEndingStyle::mixed;
  return LineEndingStyle::unknown;
}

// What `git ls-files --eol` says of the index copy ("i/") or the working-tree copy ("w/"). An
// untracked file is listed only with --others, and git names its style as it would a tracked one's.
LineEndingStyle style_known_to_git(const fs::path& repository, std::string_view path, bool staged) {
  // Reads the work tree's bytes as they are: no filter runs.
  const GitArgumentList arguments = staged
                                        ? literal_path_run({"ls-files", "--eol", "-z"}, path)
                                        : literal_path_run({"ls-files", "--eol", "-z", "--cached", "--others"}, path);
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = arguments,
                         .working_directory = repository,
                         .output = GitOutputForm::bytes});
  if (!output) return LineEndingStyle::unknown;
  // The path's own record: where the path is also a folder in the index, its files are listed too.
  const auto records = nul_records(*output);
  const auto own = std::ranges::find_if(records, [&](std::string_view record) {
    const auto tab = record.find('\t');
    return tab != std::string_view::npos && record.substr(tab + 1) == path;
  });
  if (own == records.end()) return LineEndingStyle::unknown;
  const std::string_view wanted = staged ? "i/" : "w/";
  for (std::string_view field : split_words(own->substr(0, own->find('\t')))) {
    if (field.starts_with(wanted)) return style_from_git(field.substr(wanted.size()));
  }
  return LineEndingStyle::unknown;
}

bool is_untracked_file(const fs::path& repository, std::string_view path, const ReadPrograms& programs) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = literal_path_run({"status", "--porcelain=v1", "-z"}, path),
                         .working_directory = repository,
                         .optional_locks = false,
                         .output = GitOutputForm::bytes,
                         .shared_programs = programs});
  if (!output) return false;
  // As bytes: the path is git's own, which may not be UTF-8.
  return std::ranges::any_of(nul_records(*output), [&](std::string_view record) {
    return record.starts_with("?? ") && record.substr(3) == path;
  });
}

bool is_binary_diff(std::string_view diff) {
  bool binary = false;
  for_each_line(diff, [&](std::string_view line) {
    binary =
        binary || (line.starts_with("Binary files ") && line.ends_with(" differ")) || trim(line) == "GIT binary patch";
  });
  return binary;
}

// The start of a range field of a hunk header ("-12,3" gives 12); 1 when it does not read.
std::uint32_t range_start(std::string_view field) {
  field.remove_prefix(1);
  field = field.substr(0, field.find(','));
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return 1;
  return value;
}

// How many prefix columns the lines of a hunk opened by `header` carry: one in a plain diff, one a
// parent in a combined diff ("@@@" for a conflicted file's two sides).
std::size_t prefix_columns(std::string_view header) {
  const std::size_t markers = std::min(header.find_first_not_of('@'), header.size());
  return std::max<std::size_t>(markers, 2) - 1;
}

// Opens a hunk at its "@@" line, setting the numbers of its first old and new lines; in a combined
// diff the old side is the first parent's.
DiffHunk open_hunk(std::string_view header, std::size_t columns, std::uint32_t& old_line, std::uint32_t& new_line) {
  const std::string marker(columns + 1, '@');
  std::string_view ranges = header.substr(marker.size());
  if (const auto closing = header.find(marker, marker.size()); closing != std::string_view::npos) {
    ranges = header.substr(marker.size(), closing - marker.size());
  }
  old_line = 1;
  new_line = 1;
  bool old_seen = false;
  for (std::string_view field : split_words(ranges)) {
    if (field.starts_with('-') && !old_seen) {
      old_line = range_start(field);
      old_seen = true;
    }
    if (field.starts_with('+')) new_line = range_start(field);
  }
  return DiffHunk{.header = std::string(header)};
}

FileDiff empty_diff(std::string path, LineEndingStyle style, std::optional<std::string> label) {
  return {.file_path = std::move(path), .line_ending = style, .detected_file_type = std::move(label)};
}

FileDiff too_large_diff(std::string path, LineEndingStyle style, std::optional<std::string> label, std::uint64_t size) {
  FileDiff diff = empty_diff(std::move(path), style, std::move(label));
  diff.too_large_bytes = size;
  return diff;
}

FileDiff diff_from_output(std::string path, std::string_view output_bytes, LineEndingStyle style,
                          std::optional<std::string> label, const SideSizes& sizes) {
  const std::string output = support::decode_utf8_lossy(output_bytes);
  if (too_many_lines(output)) return too_large_diff(std::move(path), style, std::move(label), sizes.shown());
  FileDiff diff = empty_diff(std::move(path), style, std::move(label));
  diff.is_binary = is_binary_diff(output);
  if (!diff.is_binary) diff.hunks = parse_diff_hunks(output);
  return diff;
}

// The diff of a file that the diff run found unchanged: a file new to the index, or an untracked
// one, shows its whole content as added.
FileDiff diff_of_unchanged(const fs::path& repository, std::string path, bool staged, LineEndingStyle style,
                           std::optional<std::string> label, const SideSizes& sizes, const ReadPrograms& programs) {
  if (staged) {
    if (!is_added_in_index(repository, path)) return empty_diff(std::move(path), style, std::move(label));
    auto content =
        run_git({.kind = GitRunKind::read, .arguments = {"show", ":" + path}, .working_directory = repository});
    if (!content) return empty_diff(std::move(path), style, std::move(label));
    if (too_many_lines(*content)) return too_large_diff(std::move(path), style, std::move(label), sizes.shown());
    return synthetic_new_file_diff(std::move(path), *content, style, std::move(label));
  }
  if (!is_untracked_file(repository, path, programs)) return empty_diff(std::move(path), style, std::move(label));
  GitArgumentList args = {"diff", "--no-index"};
  args.insert(args.end(), plain_diff.begin(), plain_diff.end());
  args.insert(args.end(), {"--", "/dev/null", path});
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = args,
                         .working_directory = repository,
                         .allowed_exit_codes = {1},
                         .output = GitOutputForm::bytes,
                         .shared_programs = programs});
  if (!output || output->empty()) return empty_diff(std::move(path), style, std::move(label));
  return diff_from_output(std::move(path), *output, style, std::move(label), sizes);
}

}  // namespace

std::vector<DiffHunk> parse_diff_hunks(std::string_view diff) {
  std::vector<DiffHunk> hunks;
  std::optional<DiffHunk> hunk;
  std::size_t columns = 1;
  std::uint32_t old_line = 1;
  std::uint32_t new_line = 1;
  for_each_raw_line(diff, [&](std::string_view line, bool carriage_return) {
    if (line.size() >= 2 && line.starts_with("@@")) {
      if (hunk) hunks.push_back(std::move(*hunk));
      columns = prefix_columns(line);
      hunk = open_hunk(line, columns, old_line, new_line);
      return;
    }
    // A type change is two patches, the old file's deletion and the new one's addition: the second
    // one's header lines belong to no hunk.
    if (line.starts_with("diff ")) {
      if (hunk) hunks.push_back(std::move(*hunk));
      hunk.reset();
      return;
    }
    if (!hunk) return;
    // git's marker of a line that ends the file without a line feed follows that line.
    if (line.starts_with('\\')) {
      if (!hunk->lines.empty()) hunk->lines.back().no_newline_at_end = true;
      return;
    }
    const std::string_view prefix = line.substr(0, std::min(columns, line.size()));
    if (prefix.find_first_not_of(" +-") != std::string_view::npos) return;
    const std::string content(line.substr(prefix.size()));
    // A line is in the result unless some side lost it; the old side is the first column's.
    const bool in_result = prefix.find('-') == std::string_view::npos;
    const bool in_old = prefix.empty() || (in_result ? prefix.front() == ' ' : prefix.front() == '-');
    if (!in_result) {
      DiffLine removed{.kind = DiffLineKind::remove, .content = content};
      if (in_old) removed.old_line_no = old_line++;
      hunk->lines.push_back(std::move(removed));
    } else if (prefix.find('+') != std::string_view::npos) {
      if (in_old) ++old_line;
      hunk->lines.push_back({.kind = DiffLineKind::add, .content = content, .new_line_no = new_line++});
    } else {
      hunk->lines.push_back(
          {.kind = DiffLineKind::context, .content = content, .old_line_no = old_line++, .new_line_no = new_line++});
    }
    hunk->lines.back().carriage_return = carriage_return;
  });
  if (hunk) hunks.push_back(std::move(*hunk));
  return hunks;
}

FileDiff synthetic_new_file_diff(std::string path, std::string_view content, LineEndingStyle style,
                                 std::optional<std::string> label) {
  std::vector<std::string_view> lines;
  if (style == LineEndingStyle::crlf && content.find("\r\n") != std::string_view::npos) {
    for (std::string_view rest = content; !rest.empty();) {
      const auto end = rest.find("\r\n");
      lines.push_back(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
    }
  } else {
    for_each_line(content, [&](std::string_view line) { lines.push_back(line); });
  }
  DiffHunk hunk{.header = "@@ -0,0 +1," + std::to_string(lines.size()) + " @@"};
  std::uint32_t number = 1;
  for (std::string_view line : lines) {
    hunk.lines.push_back({.kind = DiffLineKind::add, .content = std::string(line), .new_line_no = number++});
  }
  FileDiff diff = empty_diff(std::move(path), style, std::move(label));
  diff.hunks.push_back(std::move(hunk));
  return diff;
}

std::expected<FileDiff, GitError> get_diff(const DiffRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto requested = requested_file_path(request.file_path);
  if (!requested) return std::unexpected(std::move(requested.error()));
  std::string path = std::move(*requested);
  if (auto inside = ensure_inside_work_tree(path); !inside) return std::unexpected(std::move(inside.error()));
  if (auto gitlink = reject_gitlink_file_operation(*repository, path); !gitlink) {
    return std::unexpected(std::move(gitlink.error()));
  }

  const bool staged = request.staged;
  // A staged rename is read as git shows it, against its old path: not as a new file.
  const std::optional<std::string> renamed_from = staged ? staged_rename_source(*repository, path) : std::nullopt;
  const SideSizes sizes = side_sizes(*repository, path, renamed_from.value_or(path), staged);
  if (sizes.largest() > diff_size_limit) {
    // Neither side is read: the type comes from the name alone.
    auto label = detect_file_type_label(path, std::nullopt);
    const auto style = style_known_to_git(*repository, path, staged);
    return too_large_diff(std::move(path), style, std::move(label), sizes.shown());
  }
  std::optional<std::string> working_copy;
  if (!staged) working_copy = read_bytes(*repository / path);
  const LineEndingStyle style = style_known_to_git(*repository, path, staged);
  const std::optional<std::string> content = working_copy ? working_copy : index_bytes(*repository, path);
  std::optional<std::string> label = detect_file_type_label(path, content);

  GitArgumentList args = {"diff"};
  if (staged) args.emplace_back("--cached");
  args.insert(args.end(), plain_diff.begin(), plain_diff.end());
  if (renamed_from) args.emplace_back("-M");
  args.emplace_back("--");
  if (renamed_from) std::ranges::copy(own_entry_pathspecs(*renamed_from), std::back_inserter(args));
  std::ranges::copy(own_entry_pathspecs(path), std::back_inserter(args));
  // One look-up of the programs the diff and the runs after it may start.
  const ReadPrograms programs = read_programs(*repository);
  // As bytes: the text form would drop the carriage return that ends the last line.
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = args,
                         .working_directory = *repository,
                         .optional_locks = false,
                         .output = GitOutputForm::bytes,
                         .shared_programs = programs});
  if (!output) {
    const auto* failed = std::get_if<GitError::CommandFailed>(&output.error().value);
    if (failed == nullptr || !failed->stderr_text.empty()) return std::unexpected(std::move(output.error()));
    output = std::string();
  }
  if (output->empty())
    return diff_of_unchanged(*repository, std::move(path), staged, style, std::move(label), sizes, programs);
  return diff_from_output(std::move(path), *output, style, std::move(label), sizes);
}

}  // namespace pelmor::git
