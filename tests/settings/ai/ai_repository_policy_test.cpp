/*
 * Checks that a repository policy keeps an optional value that is absent apart from one that is
 * set, in JSON and in TOML. JSON shows absence as `null`, while TOML leaves the key out, so the
 * tests compare full JSON text on one side and count TOML keys on the other. Rows go through
 * `expect_rows`, and a last loop writes whole policies and reads them back in both formats.
 */
#include "settings/ai/ai_repository_policy.h"

#include <gtest/gtest.h>

#include <string>

#include "ai_record_outcomes.h"

namespace pelmor::ai {
namespace {

using testing::as_read;
using testing::expect_rows;
using testing::json_kinds;

// How many `key = value` lines the policy's TOML holds.
std::size_t toml_keys(const AiRepositoryPolicy& policy) {
  // A failed write gives 0, which matches none of the expected counts. The search also looks
  // inside quoted text, so the policies passed in must not hold ` = ` in a value.
  const auto text = support::write_toml_document(policy);
  if (!text) return 0;
  std::size_t keys = 0;
  for (auto at = text->find(" = "); at != std::string::npos; at = text->find(" = ", at + 1)) ++keys;
  return keys;
}

TEST(AiRepositoryPolicy, AbsentIsNeitherFalseNorAnyMode) {
  const std::string defaults = as_read(AiRepositoryPolicy{});
  EXPECT_EQ(defaults,
            R"(= {"exclusions":[],"includeCommitHistory":null,"conventionalCommits":false,"commitMessageMode":null,)"
            R"("defaultCommitType":"","defaultCommitScope":"","defaultLanguage":"","commitPromptFile":"",)"
            R"("conflictPromptFile":""})");
  // A mode of `ConventionalCommits` leaves the separate `conventionalCommits` flag at false, since
  // neither sets the other. `null` is accepted for the two optional fields, but a plain text or
  // boolean refuses it.
  expect_rows<AiRepositoryPolicy>({
      {"{}", defaults},
      {"[]", defaults},
      {R"({"includeCommitHistory":null,"commitMessageMode":null})", defaults, json_kinds},
      {R"({"includeCommitHistory":false})", as_read(AiRepositoryPolicy{.include_commit_history = false})},
      {R"([[],true])", as_read(AiRepositoryPolicy{.include_commit_history = true})},
      {R"({"commitMessageMode":"ConventionalCommits","conventionalCommits":false})",
       as_read(AiRepositoryPolicy{.commit_message_mode = AiCommitMessageMode::conventional_commits})},
      {R"({"exclusions":[" a\\b ","*.lock"]})", as_read(AiRepositoryPolicy{.exclusions = {" a\\b ", "*.lock"}})},
      {R"({"defaultLanguage":null})", "invalid type: null, expected a string", json_kinds},
      {R"({"conventionalCommits":null})", "invalid type: null, expected a boolean", json_kinds},
      {R"(true)", "invalid type: boolean `true`, expected struct AiRepositoryPolicy"},
  });
  // Nine values fill the record, so the tenth gives `invalid length 10` in JSON.
  testing::expect_surplus_element_refused_by_json_only<AiRepositoryPolicy>(
      R"([["x"],false,true,"FreeForm","feat","ui","de","p.md","q.md"])");
}

// JSON writes all nine keys; TOML leaves out each optional value that is absent.
TEST(AiRepositoryPolicy, TomlWritesSevenToNineKeys) {
  EXPECT_EQ(toml_keys({}), 7u);
  EXPECT_EQ(toml_keys({.include_commit_history = true}), 8u);
  EXPECT_EQ(toml_keys({.commit_message_mode = AiCommitMessageMode::free_form}), 8u);
  // `false` counts as present: seven plain keys and two optional ones make nine.
  EXPECT_EQ(toml_keys({.include_commit_history = false, .commit_message_mode = AiCommitMessageMode::free_form}), 9u);
  // `"a, b"` must come back as one exclusion and not two, and the backslash in the path has to
  // survive the escaping of both formats.
  for (const AiRepositoryPolicy& policy :
       {AiRepositoryPolicy{}, AiRepositoryPolicy{.include_commit_history = false},
        AiRepositoryPolicy{.exclusions = {"a, b", " c "},
                           .commit_message_mode = AiCommitMessageMode::repository_style,
                           .commit_prompt_file = ".ai\\prompt.md"}}) {
    const auto toml = support::write_toml_document(policy);
    ASSERT_TRUE(toml);
    EXPECT_EQ(support::read_toml_document<AiRepositoryPolicy>(*toml), policy) << *toml;
    EXPECT_EQ(testing::json_text_outcome<AiRepositoryPolicy>(support::write_json(policy)), as_read(policy));
  }
}

}  // namespace
}  // namespace pelmor::ai
