// `cmake --install` of this build tree into a folder of the test's own: what a desktop needs to list
// and start the program, and the completion scripts each shell must accept.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "file_text.h"
#include "process_runner.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;

pelmor::support::ProcessOutput run(std::vector<std::string> argv) {
  auto output = pelmor::support::run_process({.argv = std::move(argv)});
  EXPECT_TRUE(output.has_value()) << (output ? "" : output.error().message);
  return output ? *output : pelmor::support::ProcessOutput{.exit_code = -1};
}

// The width and height in a PNG's header chunk, which always comes first.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& path) {
  const std::string bytes = pelmor::test::read_text(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto number = [&bytes](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {number(16), number(20)};
}

class Installed : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new pelmor::test::TemporaryFolder();
    install_output_ = new pelmor::support::ProcessOutput(
        run({PELMOR_CMAKE_COMMAND, "--install", PELMOR_BUILD_DIR, "--prefix", prefix_->path().string()}));
  }
  static void TearDownTestSuite() {
    delete install_output_;
    delete prefix_;
  }
  void SetUp() override {
    ASSERT_TRUE(install_output_->succeeded()) << install_output_->stdout_text() << install_output_->stderr_text();
  }
  static fs::path installed(const fs::path& relative) { return prefix_->path() / relative; }

  static inline pelmor::test::TemporaryFolder* prefix_ = nullptr;
  static inline pelmor::support::ProcessOutput* install_output_ = nullptr;
};

TEST_F(Installed, ProgramAndAttributions) {
  const auto program = fs::status(installed("bin/pelmor"));
  EXPECT_EQ(program.type(), fs::file_type::regular);
  EXPECT_NE(program.permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(pelmor::test::read_text(installed("share/doc/pelmor/ATTRIBUTIONS.html")).find("<html"), std::string::npos);
}

TEST_F(Installed, DesktopEntryValidatesAndNamesTheInstalledIcon) {
  const fs::path entry = installed("share/applications/com.dovek.pelmor.desktop");
  const auto validation = run({"desktop-file-validate", entry.string()});
  EXPECT_TRUE(validation.succeeded()) << validation.stdout_text() << validation.stderr_text();
  const std::string text = pelmor::test::read_text(entry);
  for (const char* line : {"\nExec=pelmor %f\n", "\nIcon=com.dovek.pelmor\n",
                           "\nCategories=Development;RevisionControl;\n", "\nStartupWMClass=Pelmor\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_TRUE(fs::is_regular_file(installed("share/icons/hicolor/scalable/apps/com.dovek.pelmor.svg")));
}

TEST_F(Installed, PngIconsHaveTheSizeOfTheirFolder) {
  for (std::uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(png_size(installed("share/icons/hicolor/" + folder + "/apps/com.dovek.pelmor.png")),
              std::make_pair(size, size))
        << folder;
  }
}

// Each shell loads its script where it looks for completions and then knows the program's commands.
TEST_F(Installed, CompletionScriptsLoadInTheirShells) {
  const std::string bash = installed("share/bash-completion/completions/pelmor").string();
  const auto bash_run = run({"bash", "-c", "source \"$1\" && complete -p pelmor", "bash", bash});
  EXPECT_TRUE(bash_run.succeeded()) << bash_run.stderr_text();
  EXPECT_NE(bash_run.stdout_text().find("pelmor"), std::string::npos);

  const std::string zsh = installed("share/zsh/site-functions/_pelmor").string();
  const auto zsh_run = run({"zsh", "-n", zsh});
  EXPECT_TRUE(zsh_run.succeeded()) << zsh_run.stderr_text();
  EXPECT_EQ(pelmor::test::read_text(zsh).rfind("#compdef pelmor", 0), 0u);

  const std::string fish = installed("share/fish/vendor_completions.d/pelmor.fish").string();
  const auto fish_run = run({"fish", "--no-config", "-c", "source $argv[1]; complete -C 'pelmor cl'", fish});
  EXPECT_TRUE(fish_run.succeeded()) << fish_run.stderr_text();
  EXPECT_NE(fish_run.stdout_text().find("clone"), std::string::npos) << fish_run.stdout_text();
}

}  // namespace
