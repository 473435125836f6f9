/*
 * Checks that a new instance is started with the word open and one absolute path, by running a
 * shell script in the program's place and reading back the arguments it got. The script writes
 * under a temporary name and renames the file when done, so the reader, which polls for the final
 * name, finds it complete. Each read removes the file, so the next case waits for its own output.
 */
#include "coordinator/new_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "coordinator_fixture.h"

namespace pelmor::coordinator {
namespace {

// A stand-in for the program that writes each argument it got on a line of its own.
class RecordingProgram {
 public:
  // The space in the program's name checks that its path is not split either.
  explicit RecordingProgram(const std::filesystem::path& folder)
      : path_(folder / "fake pelmor"), output_(folder / "arguments") {
    std::ofstream(path_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << output_.string()
                         << ".part' && mv '" << output_.string() << ".part' '" << output_.string() << "'\n";
    ::chmod(path_.c_str(), 0755);
  }
  const std::filesystem::path& path() const { return path_; }

  // The lines it wrote, once it has; empty after thirty seconds without.
  std::string arguments() {
    for (int i = 0; i < 3000 && !std::filesystem::exists(output_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream file(output_);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::filesystem::remove(output_);
    return text;
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path output_;
};

TEST(NewInstance, StartsTheProgramWithOpenAndThePathAsOneAbsoluteArgument) {
  test::TemporaryFolder folder;
  RecordingProgram program(folder.path());
  const std::string cwd = std::filesystem::current_path().string();
  // No shell may come between, or the double space would shrink and $(touch x) would run. A
  // relative path gets the working directory in front but keeps its "..", and "--help" becomes a
  // path that cannot be taken for an option.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/repos/with two  spaces", "open\n/repos/with two  spaces\n"},
      {"relative/../repo", "open\n" + cwd + "/relative/../repo\n"},
      {"--help", "open\n" + cwd + "/--help\n"},
      {"/r;$(touch x)", "open\n/r;$(touch x)\n"},
  };
  for (const auto& [path, arguments] : cases) {
    ASSERT_TRUE(spawn_instance_open_repo(program.path(), path)) << path;
    EXPECT_EQ(program.arguments(), arguments) << path;
  }
}

TEST(NewInstance, SaysWhyTheProgramCouldNotBeFoundOrStarted) {
  test::TemporaryFolder folder;
  const auto missing = spawn_instance_open_repo(folder.path() / "no-such-program", "/r");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("spawn: ")) << missing.error();
  // Only file names are compared below, since program_invocation_name is argv[0] and may be
  // relative.
  const auto running = running_executable();
  ASSERT_TRUE(running);
  // This test program, as the command line that started it names it.
  EXPECT_EQ(running->filename(), std::filesystem::path(program_invocation_name).filename());
}

}  // namespace
}  // namespace pelmor::coordinator
