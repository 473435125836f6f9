/*
 * Fixes the text of the registry file and the rules for reading and changing it: which damaged
 * texts read as empty, which mode the file gets, and that updates from two processes do not undo
 * each other. The parsing tests work on strings spliced together here, while the file tests change
 * the registry through update_registry and look at the result with read_registry or stat. Reading
 * reports no error, so a missing or damaged file looks the same as one without instances; only an
 * update says why it failed.
 */
#include "coordinator/instance_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "coordinator_fixture.h"

namespace pelmor::coordinator {
namespace {

// Serves both as the expected output and as input to be damaged, so keys and spacing must stay
// exactly as the writer produces them.
const std::string entry_a =
    R"({"instance_id":"11-1000","pid":11,"port":4001,"last_seen":5000,"last_focused":3000,"started_at":1000,)"
    R"("sub_windows":["settings"],"token":"aa"})";
const std::string entry_b =
    R"({"instance_id":"12-2000","pid":12,"port":4002,"last_seen":6000,"last_focused":2000,"started_at":2000,)"
    R"("sub_windows":[],"token":"bb"})";

// Joins the texts without checking or escaping them, so that a test can build what an
// InstanceRegistry cannot hold, such as an id twice or a broken entry.
std::string registry_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text = R"({"instances":{)";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += ",";
    text += "\"" + entries[i].first + "\":" + entries[i].second;
  }
  return text + "}}";
}

// The ids of the entries read, or "empty".
std::string ids_read(std::string_view text) {
  // Each id is followed by its token, so "11-1000:zz" shows which of two entries with one id was
  // kept, and "14-1:" shows an empty token.
  const InstanceRegistry registry = parse_registry(text);
  if (registry.instances.empty()) return "empty";
  std::string ids;
  for (const auto& [id, entry] : registry.instances) ids += (ids.empty() ? "" : " ") + id + ":" + entry.token;
  return ids;
}

TEST(InstanceRegistry, IsWrittenAsCompactJsonWithTheEntryKeysInTheirOrder) {
  InstanceRegistry registry;
  // Inserted with the higher id first, while the expected text starts with 11-1000: the file is in
  // the order of the ids, not of insertion.
  registry.instances["12-2000"] = {.instance_id = "12-2000",
                                   .pid = 12,
                                   .port = 4002,
                                   .last_seen = 6000,
                                   .last_focused = 2000,
                                   .started_at = 2000,
                                   .token = "bb"};
  registry.instances["11-1000"] = {.instance_id = "11-1000",
                                   .pid = 11,
                                   .port = 4001,
                                   .last_seen = 5000,
                                   .last_focused = 3000,
                                   .started_at = 1000,
                                   .sub_windows = {"settings"},
                                   .token = "aa"};
  EXPECT_EQ(registry_text(registry), registry_of({{"11-1000", entry_a}, {"12-2000", entry_b}}));
  EXPECT_EQ(registry_text({}), R"({"instances":{}})");
}

TEST(InstanceRegistry, ReadsWholeOrNotAtAll) {
  // Both keys left out here are optional: a missing last_seen reads as 0 and a missing token as an
  // empty string. Other damage to an entry costs the whole registry.
  const std::string no_last_seen =
      R"({"instance_id":"13-1","pid":13,"port":1,"last_focused":70,"started_at":60,"sub_windows":[],"token":"cc"})";
  const std::string no_token =
      R"({"instance_id":"14-1","pid":14,"port":1,"last_seen":1,"last_focused":1,"started_at":1,"sub_windows":[]})";
  // Replaces the first match only, in a copy of the entry. The text searched for must occur, since
  // replace() throws when find() returns npos.
  const auto with = [](std::string entry, const std::string& from, const std::string& to) {
    entry.replace(entry.find(from), from.size(), to);
    return entry;
  };
  struct Case {
    std::string name;
    std::string text;
    std::string ids;
  };
  // A key twice inside an entry makes everything unreadable, yet an id twice under "instances" is
  // allowed. Port 70000 is above 65535, the most a 16-bit port holds, and a negative pid does not
  // fit an unsigned field. In the UTF-8 cases C3 needs a continuation byte but 28 is none, and FF
  // occurs nowhere in UTF-8. The first 60 characters end inside the first entry.
  const std::vector<Case> cases = {
      {"two entries", registry_of({{"11-1000", entry_a}, {"12-2000", entry_b}}), "11-1000:aa 12-2000:bb"},
      {"no instances", R"({"instances":{}})", "empty"},
      {"without last_seen", registry_of({{"13-1", no_last_seen}}), "13-1:cc"},
      {"without token", registry_of({{"14-1", no_token}}), "14-1:"},
      {"unknown keys at both levels",
       R"({"version":2,"instances":{"11-1000":)" + with(entry_a, R"("pid")", R"("extra":[1],"pid")") + "}}",
       "11-1000:aa"},
      {"one malformed entry among three",
       registry_of({{"11-1000", entry_a}, {"x", R"({"pid":1})"}, {"12-2000", entry_b}}), "empty"},
      {"a key twice inside an entry", registry_of({{"11-1000", with(entry_a, R"("pid":11)", R"("pid":11,"pid":11)")}}),
       "empty"},
      {"instances twice", registry_of({{"11-1000", entry_a}}) + R"(,"instances":{}})", "empty"},
      {"instances twice, second first", R"({"instances":{},"instances":{"11-1000":)" + entry_a + "}}", "empty"},
      {"an id twice: the later entry wins",
       registry_of({{"11-1000", entry_a}, {"11-1000", with(entry_a, R"("token":"aa")", R"("token":"zz")")}}),
       "11-1000:zz"},
      {"port 70000", registry_of({{"11-1000", with(entry_a, "4001", "70000")}}), "empty"},
      {"negative pid", registry_of({{"11-1000", with(entry_a, R"("pid":11)", R"("pid":-11)")}}), "empty"},
      {"a time as a string", registry_of({{"11-1000", with(entry_a, "5000", R"("5000")")}}), "empty"},
      {"no instances key", R"({"entries":{}})", "empty"},
      {"trailing garbage", registry_of({{"11-1000", entry_a}}) + "x", "empty"},
      {"a second document", registry_of({{"11-1000", entry_a}}) + "{}", "empty"},
      {"trailing white space", registry_of({{"11-1000", entry_a}}) + " \n\t", "11-1000:aa"},
      {"ill-formed UTF-8 in a label", registry_of({{"11-1000", with(entry_a, "settings", "sett\xC3\x28ngs")}}),
       "empty"},
      {"ill-formed UTF-8 outside strings", registry_of({{"11-1000", entry_a}}) + "\xFF", "empty"},
      {"cut short", registry_of({{"11-1000", entry_a}}).substr(0, 60), "empty"},
      {"empty", "", "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(ids_read(c.text), c.ids) << c.name;

  // The table compares only ids and tokens, so the value that stands in for a missing last_seen is
  // checked here. With 0 the liveness rules fall back on the focus and start times.
  const auto read = parse_registry(registry_of({{"13-1", no_last_seen}}));
  EXPECT_EQ(read.instances.at("13-1").last_seen, 0u);
}

TEST(InstanceRegistry, AMissingFileReadsEmptyAndANewFileIsTheOwnersAlone) {
  test::TemporaryFolder folder;
  const auto path = folder.path() / "instance-registry.json";
  EXPECT_TRUE(read_registry(path).instances.empty());

  ::umask(0);  // so that a mode taken from the umask would show
  // A missing file is no error for an update either: the function gets an empty registry and the
  // file is created from what it leaves there.
  ASSERT_TRUE(update_registry(path, [](InstanceRegistry& registry) {
    registry.instances["1-1"] = {.instance_id = "1-1", .pid = 1, .port = 2, .token = "t"};
  }));
  ::umask(022);
  struct stat status{};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(read_registry(path).instances.at("1-1").token, "t");
  // The lock file stays beside it; no temporary file is left.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "instance-registry.lock"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);

  // A file left readable by others, as older versions wrote it, becomes the owner's alone.
  for (const mode_t older : {0644u, 0666u, 0400u}) {
    ASSERT_EQ(::chmod(path.c_str(), older), 0);
    // With mode 0400 an ordinary owner cannot open the file for writing, and the update must still
    // succeed.
    ASSERT_TRUE(update_registry(path, [](InstanceRegistry& registry) { registry.instances["1-1"].port = 3; }));
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << std::oct << older;
  }
}

TEST(InstanceRegistry, AFailedUpdateSaysWhyAndLeavesNothingBehind) {
  test::TemporaryFolder folder;
  const auto path = folder.path() / "missing" / "instance-registry.json";
  // The folder itself is missing, and update_registry does not create it. The coordinator's
  // prepare() does that before the first update.
  const auto updated = update_registry(path, [](InstanceRegistry&) {});
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error(), "No such file or directory");

  // A folder with something in it where the file goes reads as no registry and cannot be replaced.
  const auto blocked = folder.path() / "blocked" / "instance-registry.json";
  std::filesystem::create_directories(blocked / "inside");
  EXPECT_TRUE(read_registry(blocked).instances.empty());
  const auto replaced = update_registry(blocked, [](InstanceRegistry&) {});
  // Reading the same path gave an empty registry without complaint, so it is the write that has to
  // report the trouble.
  ASSERT_FALSE(replaced);
  EXPECT_NE(replaced.error().find("instance-registry.json"), std::string::npos) << replaced.error();
}

TEST(InstanceRegistry, TwoProcessesChangingItAtOnceLoseNoChange) {
  // In memory where the machine has it: every change flushes the file to disk twice.
  test::TemporaryFolder folder(std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                         : std::filesystem::temp_directory_path());
  const auto path = folder.path() / "instance-registry.json";
  constexpr std::uint64_t changes = 300;
  // Each change counts up its own entry: a write made from a stale read would undo a count of the
  // other process.
  const auto count_up = [&path](const std::string& id) {
    // Every round is a complete update of its own, so the two processes can interleave between any
    // two counts. The first failed update ends the loop and is reported as false.
    for (std::uint64_t i = 0; i < changes; ++i) {
      auto updated = update_registry(path, [&id](InstanceRegistry& registry) {
        // The first round creates the entry with last_seen 0, so 300 rounds end at 300; a change
        // that got lost leaves a smaller number.
        auto& entry = registry.instances[id];
        entry.instance_id = id;
        ++entry.last_seen;
      });
      if (!updated) return false;
    }
    return true;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit leaves without flushing the copied output buffers or running exit handlers, so the child
  // prints nothing twice and does not go on with the remaining tests. The exit code is the only
  // result the parent sees.
  if (child == 0) _exit(count_up("child") ? 0 : 1);
  // Kept in a variable rather than asserted at once, because a failed ASSERT would leave the test
  // before the child has been waited for.
  const bool parent_done = count_up("parent");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(parent_done);
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED has to be asked first; a
  // child killed by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const auto registry = read_registry(path);
  // An ASSERT, because at() below throws if one of the two entries is missing.
  ASSERT_EQ(registry.instances.size(), 2u);
  EXPECT_EQ(registry.instances.at("child").last_seen, changes);
  EXPECT_EQ(registry.instances.at("parent").last_seen, changes);
}

}  // namespace
}  // namespace pelmor::coordinator
