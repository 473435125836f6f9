/*
 * Tests the table of configuration keys that decides whether a repository can be read in process.
 * The first test scans the reader's sources for the keys they ask for and looks each up through
 * deciding(), the second tries the pattern matching on its own, and the last sets keys in a real
 * repository and checks which one unlisted_feature names.
 */
#include "git/inprocess/read_features.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "library_test_support.h"

namespace pelmor::git::inprocess {
namespace {

namespace fs = std::filesystem;

// The entry that decides for `key`: the first that names it.
const ConfigurationFeature* deciding(std::string_view key) {
  // Order in the table matters: an exact pattern only has effect if it stands before a wildcard
  // that also matches. The result points into the table, so the table must outlive this call.
  for (const auto& feature : configuration_features())
    if (feature_matches(feature.pattern, key)) return &feature;
  return nullptr;
}

// Every configuration key the reader's code asks for, as a literal or built around a name, is in
// the table as one it reads: a key read here but left out of the table would send every
// repository that sets it to git, and one listed as changing nothing would hide a difference.
TEST(InProcessReadFeatures, EveryKeyTheReaderConsultsIsListedAsRead) {
  // The sections named in the table filter the scan below, since its pattern for literals also
  // matches quoted text such as "a.txt" that is no key.
  std::set<std::string> sections;
  for (const auto& feature : configuration_features())
    sections.insert(std::string(feature.pattern.substr(0, feature.pattern.find('.'))));
  const std::regex literal(R"re("([a-zA-Z]+)\.([a-zA-Z]+)")re");
  // Finds keys put together around a name: `"remote." + name + ".url"` is noted as remote.x.url,
  // with x for the name. The optional `")` also admits std::string("remote."). Excluding ; and
  // quotes keeps a match from running into another statement or literal.
  const std::regex built(R"re("([a-zA-Z]+)\."\)? \+ [^;"]+ \+ "\.([a-zA-Z]+)")re");
  std::set<std::string> consulted;
  for (const auto& entry : fs::directory_iterator(fs::path(PELMOR_SOURCE_DIR) / "src" / "git" / "inprocess")) {
    if (entry.path().extension() != ".cpp" || entry.path().filename() == "read_features.cpp") continue;
    std::ifstream file(entry.path());
    std::string text;
    // Include lines are dropped because a header such as "status.h" would pass for a key of the
    // status section.
    for (std::string line; std::getline(file, line);)
      if (!line.starts_with("#include")) text += line + "\n";
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
      if (sections.contains((*it)[1].str())) consulted.insert((*it)[1].str() + "." + (*it)[2].str());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), built); it != std::sregex_iterator(); ++it)
      consulted.insert((*it)[1].str() + ".x." + (*it)[2].str());
  }
  // Guards the scan itself: if the expressions or the folder stopped matching, `consulted` would
  // be empty and the loop below would pass without checking anything.
  for (const char* expected : {"status.renames", "remote.x.url", "diff.x.binary", "core.filemode"})
    EXPECT_TRUE(consulted.contains(expected)) << "the scan missed " << expected;
  for (const auto& key : consulted) {
    const ConfigurationFeature* feature = deciding(key);
    ASSERT_NE(feature, nullptr) << key << " is not in the table";
    EXPECT_TRUE(feature->read_here) << key << " is listed as " << feature->pattern << ", which changes no read";
  }
}

TEST(InProcessReadFeatures, PatternsNameSectionsKeysAndSubsectionsAsGitDoes) {
  // The star stands for a whole subsection, dots included, so my.dotted.name fits remote.*.url,
  // but remote.url has no subsection and does not.
  const struct {
    std::string_view pattern, key;
    bool matches;
  } cases[] = {
      {"core.filemode", "core.filemode", true},
      {"core.filemode", "CORE.fileMode", true},
      {"core.filemode", "core.filemodes", false},
      {"remote.*.url", "remote.origin.url", true},
      {"remote.*.url", "remote.my.dotted.name.url", true},
      {"remote.*.url", "remote.url", false},
      {"remote.*", "remote.origin.tagopt", true},
      {"user.*", "user.name", true},
      {"branch.*.merge", "branch.main.remote", false},
      {"status.renames", "status.x.renames", false},
  };
  for (const auto& c : cases) EXPECT_EQ(feature_matches(c.pattern, c.key), c.matches) << c.pattern << " " << c.key;
}

class ReadFeatures : public ::pelmor::test::LibraryTest {};

TEST_F(ReadFeatures, ARepositoryIsReadHereUntilItSetsAKeyNobodyListed) {
  write("a.txt", "a\n");
  commit_all("first");
  git({"config", "status.showUntrackedFiles", "all"});
  git({"config", "remote.origin.url", "https://example.com/r.git"});
  git({"config", "user.name", "Ada"});
  // This also shows that the keys git wrote when it created the repository are listed.
  EXPECT_EQ(unlisted_feature(repo.string()), std::nullopt);
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"versionsort.suffix", "-rc"},
                                   {"trailer.fix.key", "Fixes"},
                                   {"extensions.somethingnew", "true"}}) {
    git({"config", key, value});
    EXPECT_EQ(unlisted_feature(repo.string()), key);
    // Each key is removed again, so that the next round can only report its own.
    git({"config", "--unset", key});
  }
  // A path without a repository gives the same empty answer as one with nothing unlisted, so that
  // answer does not prove the path can be read.
  EXPECT_EQ(unlisted_feature((fixture.root() / "nowhere").string()), std::nullopt);
}

}  // namespace
}  // namespace pelmor::git::inprocess
