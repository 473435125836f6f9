#include "git/shown_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::git {
namespace {

struct MatchCase {
  const char* name;
  std::vector<std::string> listed;  // git's names, as bytes
  std::string shown;                // as the replies show it
  std::string reached;              // what reaches git; empty: refused
};

class ShownPathMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ShownPathMatch, ReachesTheOneNameThatReadsTheSame) {
  const MatchCase& row = GetParam();
  const auto reached = match_shown_path(row.listed, row.shown);
  if (row.reached.empty()) {
    ASSERT_FALSE(reached.has_value());
    EXPECT_NE(display_text(reached.error()).find(row.shown), std::string::npos) << display_text(reached.error());
  } else {
    ASSERT_TRUE(reached.has_value()) << display_text(reached.error());
    EXPECT_EQ(*reached, row.reached);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShownPathMatch,
    ::testing::Values(
        MatchCase{"latin1_file", {"a.txt", "caf\xe9.txt"}, "caf\xEF\xBF\xBD.txt", "caf\xe9.txt"},
        MatchCase{"folder_with_slash", {"d\xe9r/one.txt", "d\xe9r/two.txt"}, "d\xEF\xBF\xBDr/", "d\xe9r/"},
        MatchCase{"folder_without_slash", {"d\xe9r/deep/one.txt"}, "d\xEF\xBF\xBDr/deep", "d\xe9r/deep"},
        MatchCase{"file_in_such_a_folder", {"d\xe9r/one.txt"}, "d\xEF\xBF\xBDr/one.txt", "d\xe9r/one.txt"},
        // Two bytes that are not UTF-8 read the same: the action could reach either file.
        MatchCase{"two_names_read_the_same", {"caf\xe9.txt", "caf\xe8.txt"}, "caf\xEF\xBF\xBD.txt", ""},
        // A name that really holds U+FFFD is git's name already.
        MatchCase{
            "replacement_character_itself", {"caf\xEF\xBF\xBD.txt"}, "caf\xEF\xBF\xBD.txt", "caf\xEF\xBF\xBD.txt"},
        MatchCase{"no_name_reads_so", {"a.txt"}, "caf\xEF\xBF\xBD.txt", "caf\xEF\xBF\xBD.txt"},
        // A folder's name is not a file's: "x/" matches no file called x.
        MatchCase{"file_is_no_folder", {"x\xe9"}, "x\xEF\xBF\xBD/", "x\xEF\xBF\xBD/"}),
    [](const ::testing::TestParamInfo<MatchCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pelmor::git
