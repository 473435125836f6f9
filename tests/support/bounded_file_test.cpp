/*
 * Checks that read_bounded_file answers a special file with an errno value, that its limit and
 * offset decide what is read, and that read_small_text_file gives up on anything but short, valid
 * UTF-8. Each test builds its entries in a TemporaryFolder of its own, then compares the answer
 * with an exact error or exact bytes. The special entries come from SpecialFiles, and the tables
 * vary one option at a time.
 */
#include "bounded_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

#include "file_descriptor.h"
#include "special_files.h"
#include "temporary_folder.h"

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Each case would block, never end or read something other than a regular file the ordinary way;
// each answers at once with the system's error.
TEST(BoundedFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
  const test::TemporaryFolder folder;
  test::SpecialFiles special;
  special.fifo(folder.path() / "fifo");
  special.socket(folder.path() / "socket");
  special.link_to_zero(folder.path() / "zero");
  write(folder.path() / "target", "text\n");
  // The target is relative, so it is resolved from the folder that holds the link, not from the
  // working directory.
  fs::create_symlink("target", folder.path() / "link");
  fs::create_directory(folder.path() / "folder");
  // A FIFO with a writer: open() succeeds, and a read would wait for the writer's next bytes.
  special.fifo(folder.path() / "fed");
  // Linux opens a FIFO for reading and writing without waiting for a peer. This descriptor must
  // stay open through the loop below, or "fed" would have no writer left.
  const FileDescriptor writer_reader(::open((folder.path() / "fed").c_str(), O_RDWR | O_NONBLOCK));
  ASSERT_TRUE(writer_reader.is_open());

  const struct {
    const char* name;
    bool follow_link;
    int error;
  } cases[] = {
      {"fifo", false, ENXIO}, {"fed", false, ENXIO},  {"socket", false, ENXIO},  {"zero", false, ELOOP},
      {"zero", true, ENXIO},  {"link", false, ELOOP}, {"folder", false, EISDIR}, {"missing", false, ENOENT},
  };
  for (const auto& c : cases) {
    // "zero" is a link to a device: unfollowed, the link itself is refused with ELOOP; followed,
    // the device behind it is refused with ENXIO.
    const auto read = read_bounded_file(folder.path() / c.name, {.follow_link = c.follow_link});
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error().value(), c.error) << c.name << ": " << read.error().message();
  }
  EXPECT_EQ(read_bounded_file(folder.path() / "link", {.follow_link = true}), "text\n");
}

TEST(BoundedFile, ReadsARegularFileFromItsOffsetUpToTheLimit) {
  const test::TemporaryFolder folder;
  const fs::path file = folder.path() / "MERGE_MSG";
  write(file, "0123456789");
  // The limit counts the bytes left after the offset, not the file's size: from offset 4, six of
  // the ten bytes remain, so 6 passes and 5 is refused. An offset at or past the end reads as
  // empty, not as an error.
  const struct {
    std::size_t limit;
    std::uint64_t offset;
    std::optional<std::string> expected;  // nothing: refused as too large
  } cases[] = {
      {10, 0, "0123456789"}, {9, 0, std::nullopt}, {6, 4, "456789"}, {5, 4, std::nullopt}, {0, 10, ""}, {4, 99, ""},
  };
  for (const auto& c : cases) {
    const auto read = read_bounded_file(file, {.limit = c.limit, .offset = c.offset});
    if (c.expected) {
      EXPECT_EQ(read, *c.expected) << c.limit << " from " << c.offset;
    } else {
      ASSERT_FALSE(read.has_value()) << c.limit << " from " << c.offset;
      EXPECT_EQ(read.error().value(), EFBIG);
    }
  }
  write(folder.path() / "empty", "");
  EXPECT_EQ(read_bounded_file(folder.path() / "empty"), "");
}

TEST(BoundedFile, ASmallTextFileIsReadWholeThroughLinksOnlyWhenItIsValidUtf8) {
  const test::TemporaryFolder folder;
  test::SpecialFiles special;
  write(folder.path() / "text", "caf\xC3\xA9\n");
  fs::create_symlink("text", folder.path() / "link");
  // In UTF-8, 0xE9 opens a three-byte sequence, and the line feed after it cannot continue one.
  write(folder.path() / "latin1", "caf\xE9\n");
  special.fifo(folder.path() / "fifo");
  // The text is six bytes long, as é takes two, so a limit of 6 just fits and the limit of 5 below
  // does not.
  EXPECT_EQ(read_small_text_file(folder.path() / "link", 6), "caf\xC3\xA9\n");
  for (const char* refused : {"latin1", "fifo", "missing"}) {
    EXPECT_EQ(read_small_text_file(folder.path() / refused, 1024), std::nullopt) << refused;
  }
  EXPECT_EQ(read_small_text_file(folder.path() / "text", 5), std::nullopt);
}

}  // namespace
}  // namespace pelmor::support
