/*
 * Holds parse_config_file_sections to two standards. The first test writes each sample text to a
 * file, lets git config list it, and compares both the verdict and the section of each key; the
 * second checks names, subsections and key counts against fixed values. keys_by_section turns the
 * parser's counts into one entry a key, the form in which git's listing can be compared.
 */
#include "git/cli/config_file_sections.h"

#include <gtest/gtest.h>

#include <fstream>

#include "git_fixture.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

// The section of each key, as git lists the file ("" for keys before any header).
std::vector<std::string> keys_by_section(const std::vector<ConfigFileSection>& sections) {
  std::vector<std::string> keys;
  for (const ConfigFileSection& section : sections) {
    const std::string name = section.subsection ? section.name + "." + *section.subsection : section.name;
    // A section without keys adds nothing, just as git's listing shows nothing for a bare header;
    // the second test is where empty sections are checked.
    keys.insert(keys.end(), section.key_count, name);
  }
  return keys;
}

// git itself is the judge: it must refuse what the parser refuses, and list as many keys, in the
// same sections, as the parser counts.
TEST(ConfigFileSections, AgreeWithGitOnWhatItAcceptsAndWhereEachKeyStands) {
  test::GitFixture fixture;
  const std::string texts[] = {
      "",
      "# only a comment\n; and another\n",
      "[gpg]\n\tformat = ssh\n[user]\n\tname = Ada\n",
      "[GPG]\nformat=x509\n[gpg \"ssh\"]\nprogram = ssh-keygen\n[gpg.ssh]\nallowedSignersFile = a\n",
      "a = b\n[x]\nk=v\n",
      "\xEF\xBB\xBF[x]\r\nk=v \"a;b\" ;c\r\nflag\r\n",
      "[x]k=v\n[y]  k2\n",
      "[x \"a\\\\qb\\\"c\"]\nk=v\n",
      "[ \"x\"]\nk=v\n",
      "[x]\nk = one \\\n two\nl = \"quoted # not a comment\"\n",
      "[include]\npath = other\n[gpg]\n[includeIf \"gitdir:/x/\"]\npath = third\n",
      "[x]\nk = \"unterminated\n",
      "[x]\nk = bad \\q escape\n",
      "[]\nk=v\n",
      "[x .z]\nk=v\n",
      "[x]\n1k=v\n",
      "[x]\nk v\n",
      "[x\n",
      "[x \"sub\"\n",
      "[x]\nk = v # comment \\\nl = w\n",
  };
  int index = 0;
  for (const std::string& text : texts) {
    const fs::path file = fixture.root() / ("config-" + std::to_string(index++));
    // The temporary stream closes at the end of this statement, so the text is on disk before git
    // reads it.
    std::ofstream(file, std::ios::binary) << text;
    const auto listed = fixture.run_git(fixture.root(), {"config", "--file", file.string(), "--null", "--list"});
    const auto parsed = parse_config_file_sections(text);
    ASSERT_EQ(parsed.has_value(), listed.succeeded()) << text << "\n" << listed.stderr_text();
    if (!parsed) continue;
    std::vector<std::string> git_sections;
    std::string_view rest = listed.stdout_bytes;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\0');
      const std::string_view entry = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      // With --null an entry is the key, a newline and the value. A key without a value, such as
      // flag, has no newline, and the whole entry is then the key.
      const std::string_view key = entry.substr(0, entry.find('\n'));
      // The last dot is the one to split at, because a subsection may hold dots itself:
      // gpg.ssh.program belongs to gpg.ssh.
      const std::size_t dot = key.rfind('.');
      git_sections.emplace_back(dot == std::string_view::npos ? std::string_view{} : key.substr(0, dot));
    }
    EXPECT_EQ(keys_by_section(*parsed), git_sections) << text;
  }
}

TEST(ConfigFileSections, KeepTheSectionsInFileOrderWithTheirSubsections) {
  const auto parsed = parse_config_file_sections("[gpg]\nformat = ssh\n[Gpg \"SSH\"]\n[include]\npath = a\npath = b\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 3U);
  EXPECT_EQ((*parsed)[0].name, "gpg");
  EXPECT_FALSE((*parsed)[0].subsection);
  EXPECT_EQ((*parsed)[0].key_count, 1U);
  EXPECT_EQ((*parsed)[1].name, "gpg");
  // Section names are compared in lower case, but a quoted subsection keeps its case.
  EXPECT_EQ((*parsed)[1].subsection, "SSH");
  EXPECT_EQ((*parsed)[1].key_count, 0U);
  EXPECT_EQ((*parsed)[2].name, "include");
  EXPECT_EQ((*parsed)[2].key_count, 2U);
}

}  // namespace
}  // namespace pelmor::git
