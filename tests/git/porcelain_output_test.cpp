#include "git/porcelain_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::git {
namespace {

using namespace std::string_literals;
using Strings = std::vector<std::string>;

TEST(PorcelainOutput, StatusRecordsKeepPathsAndSkipRenameSources) {
  const std::string output = "R  new name\0old name\0 M  lead\0?? dir/\0MM a\nb\0xy\0C  copy\0source\0"s;
  Strings parsed;
  for (const auto& entry : parse_porcelain_status(output)) {
    parsed.push_back(std::string{entry.index, entry.work_tree} + "[" + entry.path + "]");
  }
  EXPECT_EQ(parsed, (Strings{"R [new name]", " M[ lead]", "??[dir/]", "MM[a\nb]", "C [copy]"}));
}

TEST(PorcelainOutput, ConflictCodes) {
  struct Case {
    std::string code;
    bool conflict;
    std::string type;
  };
  const std::vector<Case> cases = {
      {"DD", true, "both_deleted"},
      {"AU", true, "added_by_us"},
      {"UD", true, "deleted_by_them"},
      {"UA", true, "added_by_them"},
      {"DU", true, "deleted_by_us"},
      {"AA", true, "both_added"},
      {"UU", true, "both_modified"},
      {"UM", true, ""},
      {"AM", false, ""},
      {"MD", false, ""},
  };
  for (const auto& c : cases) {
    const PorcelainEntry entry{.index = c.code[0], .work_tree = c.code[1], .path = "p"};
    EXPECT_EQ(is_conflict_entry(entry), c.conflict) << c.code;
    EXPECT_EQ(conflict_type(entry), c.type) << c.code;
  }
}

TEST(PorcelainOutput, NumstatCountsBinaryAsZeroAndNamesRenamesByTheirNewPath) {
  const std::string output = "3\t1\ta b.txt\0-\t-\timage.png\0+2\t0\t\0from\0to\0x\ty\tbad\0 5\t1\tspace\0short\0"s;
  Strings parsed;
  for (const auto& entry : parse_numstat(output)) {
    parsed.push_back(entry.path + ":" + std::to_string(entry.additions) + "/" + std::to_string(entry.deletions) +
                     (entry.renamed ? " renamed" : ""));
  }
  EXPECT_EQ(parsed, (Strings{"a b.txt:3/1", "image.png:0/0", "to:2/0 renamed", "bad:0/0", "space:0/1"}));
}

}  // namespace
}  // namespace pelmor::git
