/*
 * Feeds hand-written trace lines to HookTraceReader and compares the hook runs it returns with the
 * expected ones. The tests append JSON events to one file under the fixture's root and then call
 * read(), so the order of append and read decides what the reader can see. The first test gives
 * each case a new file and a new reader; the second keeps one reader while the file grows.
 */
#include "git/cli/hook_trace.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "git_fixture.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

std::string start_line(std::string_view sid, int child_id, std::string_view hook_name) {
  return fmt::format(R"({{"event":"child_start","sid":"{}","child_id":{},"child_class":"hook","hook_name":"{}"}})", sid,
                     child_id, hook_name);
}

// The code goes in unquoted, as raw JSON, so a case can pass a number that is no integer, such as
// 1.5.
std::string exit_line(std::string_view sid, int child_id, std::string_view code) {
  return fmt::format(R"({{"event":"child_exit","sid":"{}","child_id":{},"code":{}}})", sid, child_id, code);
}

class HookTrace : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  // Initialised from fixture, so it has to stay declared after it.
  fs::path trace = fixture.root() / "trace";

  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // read() that follows.
  void append(std::string_view text) { std::ofstream(trace, std::ios::app | std::ios::binary) << text; }
};

TEST_F(HookTrace, CountsHooksOfTheFirstProcessAndOfTheProcessesItStarted) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<HookRun> runs;
  };
  const std::string root = R"({"event":"version","sid":"R"})";
  // A run's key is the sid, a colon and the child id. With root R, the sid R/N counts because a
  // slash follows the root's sid, while RX merely begins with the same letter.
  const std::vector<Case> cases = {
      {"start and exit", {root, start_line("R", 0, "pre-commit"), exit_line("R", 0, "1")}, {{"R:0", "pre-commit", 1}}},
      {"a nested git counts, a look-alike sid does not",
       {root, start_line("R/N", 0, "pre-push"), start_line("RX", 0, "post-commit"), start_line("RX/N", 1, "x")},
       {{"R/N:0", "pre-push", std::nullopt}}},
      {"started but never exited", {root, start_line("R", 3, "pre-commit")}, {{"R:3", "pre-commit", std::nullopt}}},
      {"a later exit replaces an earlier one",
       {root, start_line("R", 0, "pre-commit"), exit_line("R", 0, "1"), exit_line("R", 0, "2")},
       {{"R:0", "pre-commit", 2}}},
      {"a fractional code is no code",
       {root, start_line("R", 0, "pre-commit"), exit_line("R", 0, "1.5")},
       {{"R:0", "pre-commit", std::nullopt}}},
      {"a child that is not a hook, or has no usable id, is left out",
       {root, R"({"event":"child_start","sid":"R","child_id":0,"child_class":"?","hook_name":"x"})",
        R"({"event":"child_start","sid":"R","child_id":-1,"child_class":"hook","hook_name":"x"})",
        R"({"event":"child_start","sid":"R","child_class":"hook","hook_name":"x"})", start_line("R", 2, "commit-msg")},
       {{"R:2", "commit-msg", std::nullopt}}},
      {"lines that are not JSON, and a carriage return, are no obstacle",
       {"not json", root + "\r", "{\"sid\":", start_line("R", 0, "pre-commit") + "\r"},
       {{"R:0", "pre-commit", std::nullopt}}},
      {"without any sid there is no root",
       {R"({"event":"child_start","child_id":0,"child_class":"hook","hook_name":"pre-commit"})"},
       {}},
  };
  for (const Case& c : cases) {
    // append() only adds, so the previous case's lines have to go first; removing a file that does
    // not exist is no error.
    fs::remove(trace);
    for (const std::string& line : c.lines) append(line + "\n");
    HookTraceReader reader(trace);
    EXPECT_EQ(reader.read(), c.runs) << c.name;
  }
}

TEST_F(HookTrace, ReadsOnlyWhatWasAddedAndALineOnlyOnceItIsComplete) {
  HookTraceReader reader(trace);
  EXPECT_TRUE(reader.read().empty()) << "no file yet";

  const std::string start = start_line("R", 0, "pre-commit");
  // The cut after 20 characters leaves {"event":"child_star at the end of the file with no line
  // feed, so the reader has to hold it back until the rest arrives.
  append(R"({"event":"version","sid":"R"})"
         "\n" +
         start.substr(0, 20));
  EXPECT_TRUE(reader.read().empty());
  append(start.substr(20) + "\n");
  EXPECT_EQ(reader.read(), (std::vector<HookRun>{{"R:0", "pre-commit", std::nullopt}}));
  // This exit belongs to a start from an earlier read, so the reader has to remember runs between
  // calls: R:0 gains code 0 instead of becoming a third run.
  append(exit_line("R", 0, "0") + "\n" + start_line("R", 1, "commit-msg") + "\n");
  EXPECT_EQ(reader.read(), (std::vector<HookRun>{{"R:0", "pre-commit", 0}, {"R:1", "commit-msg", std::nullopt}}));
  EXPECT_EQ(reader.runs().size(), 2U);
}

}  // namespace
}  // namespace pelmor::git
