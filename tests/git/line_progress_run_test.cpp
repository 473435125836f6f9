#include "git/line_progress_run.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "temporary_folder.h"

namespace pelmor::git {
namespace {

// A long run keeps only its newest lines for the failure's text, from a line's start, while every
// line still reaches the caller.
TEST(LineProgressRun, EveryLineIsHandedOverButOnlyTheNewestAreKept) {
  test::TemporaryFolder folder;
  // 20,000 lines of 33 bytes: about 660 KB, over twice the limit.
  const test::ScopedConfiguredGit git(test::write_script(
      folder.path(), "git",
      "i=0; while [ $i -lt 20000 ]; do printf 'remote: line %020d\\r' $i >&2; i=$((i+1)); done; exit 1"));
  std::vector<std::string> lines;
  auto outcome = run_git_reporting_lines(
      {.arguments = {"clone"}, .on_line = [&lines](std::string_view line) { lines.emplace_back(line); }});
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->end, LineProgressEnd::failed);
  ASSERT_EQ(lines.size(), 20000U);
  EXPECT_EQ(lines.back(), "remote: line 00000000000000019999");
  const std::string& kept = outcome->collected_text;
  EXPECT_LE(kept.size(), collected_text_limit);
  EXPECT_GT(kept.size(), collected_text_limit - 40);
  EXPECT_TRUE(kept.starts_with("remote: line ")) << kept.substr(0, 40);
  EXPECT_TRUE(kept.ends_with("remote: line 00000000000000019999\n"));
}

// Credentials in what git prints never reach the caller or the kept text; a caller that throws
// (a page that went away) does not stop the run.
TEST(LineProgressRun, LinesAreRedactedAndACallerThatThrowsIsIgnored) {
  test::TemporaryFolder folder;
  const test::ScopedConfiguredGit git(test::write_script(
      folder.path(), "git",
      "echo \"fatal: unable to access 'https://ghp_secret@example.com/r.git/'\" >&2; echo '  second  ' >&2; exit 0"));
  std::vector<std::string> lines;
  auto outcome = run_git_reporting_lines({.arguments = {"clone"}, .on_line = [&lines](std::string_view line) {
                                            lines.emplace_back(line);
                                            throw std::runtime_error("the page has gone");
                                          }});
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->end, LineProgressEnd::succeeded);
  const std::vector<std::string> expected = {"fatal: unable to access 'https://<redacted>@example.com/r.git/'",
                                             "second"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(outcome->collected_text, expected[0] + "\n" + expected[1] + "\n");
}

// What a remote sends is printed by git as "remote: ..." lines: its escape sequences (a colour, a
// window title, a link), bells and other controls never reach the page, and a line of any length
// reaches it cut to the limit.
TEST(LineProgressRun, ARemotesControlsAreDroppedAndEachLineIsCut) {
  test::TemporaryFolder folder;
  const test::ScopedConfiguredGit git(test::write_script(
      folder.path(), "git",
      "printf 'remote: \\033[31mred\\033[0m \\007bell\\033]0;title\\007 \\033]8;;https://x.test/\\033\\\\link"
      "\\033]8;;\\033\\\\ \\302\\233end\\n' >&2;"
      "head -c 10485760 /dev/zero | tr '\\0' 'x' >&2; printf '\\n' >&2;"
      "printf '\\033[2K\\007\\r' >&2; exit 0"));
  std::vector<std::string> lines;
  auto outcome = run_git_reporting_lines(
      {.arguments = {"clone"}, .on_line = [&lines](std::string_view line) { lines.emplace_back(line); }});
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "remote: red bell link end");
  EXPECT_EQ(lines[1], std::string(progress_line_limit, 'x'));

  const struct {
    std::string raw;
    std::string shown;
  } cases[] = {
      {"  \x1B[1mbold\x1B[m\t", "bold"},
      {"\x07\x1B]2;t\x07\x08", ""},
      {std::string(progress_line_limit - 1, 'a') + "\xC3\xA9", std::string(progress_line_limit - 1, 'a')},
      {"fatal: 'https://u:secret@h.test/r' \x1B[0m", "fatal: 'https://<redacted>@h.test/r'"},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_line(c.raw), c.shown) << c.raw.substr(0, 40);
}

}  // namespace
}  // namespace pelmor::git
