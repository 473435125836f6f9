/*
 * Checks that a file named by a repository-relative path is opened only if it is a regular file
 * inside the repository, and that reading it stops at a limit. safe_repository_file judges the
 * path and opens the file; read_bounded_file then reads from that open file, not from the name
 * again.
 */
#include "ai/repository/repository_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temporary_folder.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;

// Three files are called p, each with its own content, so the bytes read tell which one was
// opened.
class RepositoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(repo / "docs");
    write(repo / "docs" / "p", "inside");
    write(repo / "p", "top");
    write(folder.path() / "outside" / "p", "outside");
  }
  static void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::expected<std::string, AiError> read(std::string_view relative, std::size_t limit = 1024) {
    auto file = safe_repository_file(repo, relative);
    if (!file) return std::unexpected(file.error());
    return read_bounded_file(*file, limit);
  }

  test::TemporaryFolder folder;
  // Built from folder, so it must stay declared after it.
  fs::path repo = folder.path() / "repo";
};

TEST_F(RepositoryFileTest, OpensAPlainRelativePathBelowTheRepository) {
  auto file = safe_repository_file(repo, "docs//p");
  ASSERT_TRUE(file) << file.error().code.text();
  // The expected path starts from the canonical repository, as the temporary folder may itself be
  // reached through a link.
  EXPECT_EQ(file->path, fs::canonical(repo) / "docs" / "p");
  EXPECT_EQ(read_bounded_file(*file, 1024), "inside");
  EXPECT_EQ(read("docs/./p"), "inside");
}

TEST_F(RepositoryFileTest, RefusesPathsThatLeaveTheRepositoryOrNameNoRegularFile) {
  // A linked folder on the way gives invalid_path, while a link as the last name gives
  // unsupported_file even when its target is inside the repository.
  fs::create_directory_symlink(folder.path() / "outside", repo / "out");
  fs::create_symlink(repo / "p", repo / "link");
  ::mkfifo((repo / "fifo").c_str(), 0600);
  write(repo / ".env", "SECRET=1");
  write(repo / "docs" / "x.pem", "KEY");
  // docs/id_rsa does not exist and is still reported as sensitive, so the name is judged before
  // the file is looked for. The explicit lengths keep the NUL in the string: a C call would stop
  // there and open docs/x.pem, although the whole text ends in .txt.
  const std::vector<std::pair<std::string, AiErrorCode>> cases = {
      {"", error_code::invalid_path},
      {"../p", error_code::invalid_path},
      {"/etc/p", error_code::invalid_path},
      {"./p", error_code::invalid_path},
      {"docs/../p", error_code::invalid_path},
      {".env", error_code::sensitive_path},
      {"docs/id_rsa", error_code::sensitive_path},
      {"out/p", error_code::invalid_path},
      {"link", error_code::unsupported_file},
      {"docs", error_code::unsupported_file},
      {"fifo", error_code::unsupported_file},
      {"missing", error_code::file_unavailable},
      {"missing/p", error_code::file_unavailable},
      {"p/x", error_code::file_unavailable},
      {std::string("docs/x.pem\0.txt", 15), error_code::invalid_path},
      {std::string("p\0", 2), error_code::invalid_path},
  };
  for (const auto& [relative, code] : cases) {
    auto file = safe_repository_file(repo, relative);
    ASSERT_FALSE(file) << relative;
    EXPECT_EQ(file.error(), ai_error(code)) << relative << ": " << file.error().code.text();
  }
  EXPECT_EQ(safe_repository_file(folder.path() / "none", "p").error(), ai_error(error_code::invalid_repository));
}

TEST_F(RepositoryFileTest, ALinkSwappedInAfterTheFoldersAreCheckedIsNotFollowed) {
  // The callback swaps the file for a link between the folder check and the opening of the last
  // name.
  auto file = safe_repository_file(repo, "docs/p", [this] {
    fs::remove(repo / "docs" / "p");
    fs::create_symlink(folder.path() / "outside" / "p", repo / "docs" / "p");
  });
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), ai_error(error_code::unsupported_file));

  // Once open, the file read is the one checked, whatever takes its name afterwards.
  write(repo / "q", "checked");
  auto opened = safe_repository_file(repo, "q");
  ASSERT_TRUE(opened);
  // Removing a name does not close the open file, so its content stays readable.
  fs::remove(repo / "q");
  fs::create_symlink(folder.path() / "outside" / "p", repo / "q");
  EXPECT_EQ(read_bounded_file(*opened, 1024), "checked");
}

TEST_F(RepositoryFileTest, ReadsExactlyTheLimitAndRefusesOneByteMoreWithoutSizes) {
  write(repo / "big", std::string(65536, 'x'));
  EXPECT_EQ(read("big", 65536).value().size(), 65536U);
  auto refused = read("big", 65535);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ai_error(error_code::context_too_large));
  write(repo / "empty", "");
  // An empty file fits even a limit of zero.
  EXPECT_EQ(read("empty", 0), "");
}

}  // namespace
}  // namespace pelmor::ai
