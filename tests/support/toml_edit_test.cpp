/*
 * Checks that edits to a TOML document change just the text they have to and keep comments,
 * spelling and line endings. Many tests list cases of a text before, an edit and the text after;
 * expect_edits parses the first, runs the edit and compares the result byte for byte. Edits are
 * functions that own their arguments, so a list of cases can be built first and run later. Other
 * tests check that a refused edit leaves the document as it was, and that offsets stored in an
 * edited fixture still match its text.
 */
#include "toml_edit.h"

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;
using Edit = std::function<std::expected<void, std::string>(TomlDocument&)>;

// A text that does not parse marks the test as failed but does not stop it: the caller gets an
// empty document, so nothing reads a value that is not there. The message after EXPECT_TRUE is
// built on failure only, so error() is not called on a parsed document.
TomlDocument parsed(std::string_view text) {
  auto document = toml_document_parse(text);
  EXPECT_TRUE(document) << document.error() << "\n" << text;
  return document ? std::move(*document) : TomlDocument{};
}

toml::value<int64_t> integer(int64_t value) { return toml::value<int64_t>(value); }
toml::value<std::string> text(std::string value) { return toml::value<std::string>(std::move(value)); }

struct EditCase {
  std::string name;
  std::string before;
  Edit edit;
  std::string after;
};

// An ASSERT leaves just this function. After a refused edit the remaining cases of the list are
// skipped, while the calling test goes on; a wrong text is reported and the next case still runs.
void expect_edits(const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    TomlDocument document = parsed(c.before);
    auto done = c.edit(document);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(document.text, c.after);
  }
}

// A value kept alive for as long as the edit that uses it.
template <typename V>
std::shared_ptr<const toml::table> hold(V value) {
  // As the entry `v` of a table a value of any type can be handed on as a toml++ node.
  // std::function copies what it holds, and the shared pointer makes those copies share one table.
  return std::make_shared<const toml::table>(toml::table{{"v", std::move(value)}});
}

template <typename V>
Edit set(TomlPath path, V value) {
  // The path and the value are moved into the lambda because it runs long after this call has
  // returned, when expect_edits reaches the case.
  return [path = std::move(path), held = hold(std::move(value))](TomlDocument& d) {
    return toml_document_set_value(d, path, *held->get("v"));
  };
}

template <typename V>
Edit insert(TomlPath path, V value, std::string reference = {}) {
  // An empty reference text means that there is no model, and the insert is called without one.
  // Otherwise the reference is parsed inside the edit, so the document that `&model` points to is
  // alive for the whole call.
  return [path = std::move(path), held = hold(std::move(value)), reference = std::move(reference)](TomlDocument& d) {
    if (reference.empty()) return toml_document_insert_value(d, path, *held->get("v"));
    const TomlDocument model = parsed(reference);
    return toml_document_insert_value(d, path, *held->get("v"), &model);
  };
}

Edit remove(TomlPath path) {
  return [path = std::move(path)](TomlDocument& d) { return toml_document_remove(d, path); };
}

// The configuration template's shape, in small: blocks of comment lines and keys.
const std::string reference_text =
    "# Backend used for Git operations.\n"
    "# \"GitCliOnly\" always uses the system Git CLI.\n"
    "backendMode = \"Default\"\n"
    "\n"
    "# Width of the left pane in pixels.\n"
    "leftPaneWidth = 300\n"
    "\n"
    "# Spelled its own way.\n"
    "  \"oddKey\"   =  1   # unit: px\n"
    "\n"
    "# Bundled experimental AI extension.\n"
    "[extensions.ai]\n"
    "enabled = false\n"
    "profiles = []\n"
    "\n"
    "# Maximum context in KiB.\n"
    "commitContextLimitKib = 24\n"
    "\n"
    "# Per-repository policies.\n"
    "repositoryPolicies = {}\n"
    "\n"
    "[extensions.ai.structuredOutputModes]\n";

// A value equal to the old one keeps its written form: 0x12C is 300, so setting 300 changes no
// byte. Inside an inline table the whole table is written anew, which turns `x = 0x1` into `x = 1`
// although only y was set. Line breaks within a new value follow the file, hence the \r\n in the
// CRLF case.
TEST(TomlEdit, SetReplacesOnlyTheValue) {
  // The multi-line string holds a line `k = 1` that has to go as part of the value, not be taken
  // for a key. Its replacement is written on one line with the break escaped, and the comment
  // after the closing quotes stays.
  expect_edits({
      {"trailing comment", "leftPaneWidth = 350 # mine\n", set({"leftPaneWidth"}, integer(500)),
       "leftPaneWidth = 500 # mine\n"},
      {"odd spacing", "a   =   1\t# c\nb = 2\n", set({"a"}, integer(2)), "a   =   2\t# c\nb = 2\n"},
      {"same number keeps its spelling", "w = 0x12C # hex\n", set({"w"}, integer(300)), "w = 0x12C # hex\n"},
      {"same float keeps its spelling", "f = 1e2\n", set({"f"}, toml::value<double>(100.0)), "f = 1e2\n"},
      {"same string keeps its quotes", "s = 'C:\\dir'\n", set({"s"}, text("C:\\dir")), "s = 'C:\\dir'\n"},
      {"another type", "w = 0x12C\n", set({"w"}, text("x")), "w = \"x\"\n"},
      {"multi-line string", "p = \"\"\"\nk = 1\n\"\"\" # c\nnext = 1\n", set({"p"}, text("one\ntwo")),
       "p = \"one\\ntwo\" # c\nnext = 1\n"},
      {"array with comments to two strings", "x = [ # c\n  1,\n]\ny = 2\n", set({"x"}, toml::array{"a", "b"}),
       "x = [\n    \"a\",\n    \"b\",\n]\ny = 2\n"},
      {"dotted key", "physical.color = \"orange\"\nphysical.shape = \"round\"\n",
       set({"physical", "color"}, text("red")), "physical.color = \"red\"\nphysical.shape = \"round\"\n"},
      {"key in a section", "a = 1\n[t]\na = 1 # t's\n", set({"t", "a"}, integer(7)), "a = 1\n[t]\na = 7 # t's\n"},
      {"key in an inline table", "p = { x = 0x1, y = 2 } # c\n", set({"p", "y"}, integer(3)),
       "p = { x = 1, y = 3 } # c\n"},
      {"CRLF", "\xEF\xBB\xBFx = []\r\ny = 1\r\n", set({"x"}, toml::array{"a", "b"}),
       "\xEF\xBB\xBFx = [\r\n    \"a\",\r\n    \"b\",\r\n]\r\ny = 1\r\n"},
      {"not a number", "n = 1\n", set({"n"}, toml::value<double>(std::nan(""))), "n = nan\n"},
  });
}

TEST(TomlEdit, SetRefusesWhatIsNoValue) {
  // Setting does not create anything. `missing` names nothing, `t` is a table, `arr` is an array
  // of tables and the empty path is the root, so none of them has a value that could be replaced.
  for (const TomlPath& path : {TomlPath{"missing"}, TomlPath{"t"}, TomlPath{"arr"}, TomlPath{}}) {
    TomlDocument document = parsed("[t]\nk = 1\n[[arr]]\n");
    const std::string before = document.text;
    EXPECT_FALSE(toml_document_set_value(document, path, integer(1)));
    EXPECT_EQ(document.text, before);
  }
}

// The new line follows the last key of the table itself, ahead of the blank lines and comments
// that lead up to the next header. With a reference it takes over that document's comment lines,
// key spelling and trailing comment, but keeps the value it was given. Such a commented block gets
// a blank line above it, except right under a header.
TEST(TomlEdit, InsertGoesToTheEndOfItsTable) {
  // A table that exists only through [a.b] has no header to insert under, so [a] is written above
  // it. A table made of dotted keys gets another dotted key beside its sibling: physical.shape
  // goes below physical.color and not to the end of the root. Comment lines copied from an LF
  // reference get the CRLF endings of the file, and a last line without a line break is given one
  // first.
  expect_edits({
      {"root: after the last key, not after the section's comments",
       "a = 1\n\n# Bundled.\n[extensions.ai]\nenabled = false\n", insert({"rowStriping"}, text("Off")),
       "a = 1\nrowStriping = \"Off\"\n\n# Bundled.\n[extensions.ai]\nenabled = false\n"},
      {"with the reference's comment lines", "leftPaneWidth = 500 # mine\n",
       insert({"backendMode"}, text("GitCliOnly"), reference_text),
       "leftPaneWidth = 500 # mine\n\n# Backend used for Git operations.\n"
       "# \"GitCliOnly\" always uses the system Git CLI.\nbackendMode = \"GitCliOnly\"\n"},
      {"with the reference's key spelling and trailing comment", "a = 1\n",
       insert({"oddKey"}, integer(2), reference_text),
       "a = 1\n\n# Spelled its own way.\n  \"oddKey\"   =  2   # unit: px\n"},
      {"reference without the key", "a = 1\n", insert({"b"}, integer(2), reference_text), "a = 1\nb = 2\n"},
      {"reference comments right under a header", "[extensions.ai]\n",
       insert({"extensions", "ai", "commitContextLimitKib"}, integer(32), reference_text),
       "[extensions.ai]\n# Maximum context in KiB.\ncommitContextLimitKib = 32\n"},
      {"section without keys", "[t]\n\n[u]\n", insert({"t", "k"}, integer(1)), "[t]\nk = 1\n\n[u]\n"},
      {"after a value spanning lines, before a sub-table", "[t]\nlist = [\n  1,\n]\n[t.sub]\n",
       insert({"t", "k"}, integer(1)), "[t]\nlist = [\n  1,\n]\nk = 1\n[t.sub]\n"},
      {"section whose last lines belong to the next header", "[t]\na = 1\n# about u\n[u]\n",
       insert({"t", "k"}, integer(1)), "[t]\na = 1\nk = 1\n# about u\n[u]\n"},
      {"table of dotted keys", "physical.color = \"orange\"\nother = 1\n", insert({"physical", "shape"}, text("round")),
       "physical.color = \"orange\"\nphysical.shape = \"round\"\nother = 1\n"},
      {"dotted keys inside a section", "[t]\nsub.a = 1\nz = 2\n", insert({"t", "sub", "b"}, integer(2)),
       "[t]\nsub.a = 1\nsub.b = 2\nz = 2\n"},
      {"inline table", "p = { x = 1 } # c\n", insert({"p", "y"}, integer(2)), "p = { x = 1, y = 2 } # c\n"},
      {"table known only from its sub-tables", "[a.b]\nx = 1\n", insert({"a", "k"}, integer(1)),
       "[a]\nk = 1\n\n[a.b]\nx = 1\n"},
      {"root without keys", "# top\n\n# about t\n[t]\n", insert({"k"}, integer(1)),
       "# top\n\nk = 1\n\n# about t\n[t]\n"},
      {"empty text", "", insert({"k"}, integer(1)), "k = 1\n"},
      {"text of comments only", "# only\n", insert({"k"}, integer(1)), "# only\n\nk = 1\n"},
      {"no line break at the end", "[t]\nkey = \"v\"   # c", insert({"t", "k2"}, integer(1)),
       "[t]\nkey = \"v\"   # c\nk2 = 1\n"},
      {"CRLF and byte order mark, comments from an LF reference",
       "\xEF\xBB\xBF"
       "a = 1\r\n",
       insert({"leftPaneWidth"}, integer(400), reference_text),
       "\xEF\xBB\xBF"
       "a = 1\r\n\r\n# Width of the left pane in pixels.\r\nleftPaneWidth = 400\r\n"},
      {"key that needs quotes", "[t]\n", insert({"t", "a.b c"}, integer(1)), "[t]\n\"a.b c\" = 1\n"},
      {"two strings, one per line", "a = 1\n", insert({"globalExclusions"}, toml::array{"*.lock", "dist/**"}),
       "a = 1\nglobalExclusions = [\n    \"*.lock\",\n    \"dist/**\",\n]\n"},
  });
}

TEST(TomlEdit, InsertRefusesAKeyThatIsThereOrHasNoTable) {
  // `a` and `t` are already there. For the others there is no table to insert into: `missing` does
  // not exist and is not created, `a` is a value, `arr` is an array of tables, and the empty path
  // names no key.
  for (const TomlPath& path :
       {TomlPath{"a"}, TomlPath{"t"}, TomlPath{"missing", "k"}, TomlPath{"a", "k"}, TomlPath{"arr", "k"}, TomlPath{}}) {
    TomlDocument document = parsed("a = 1\n[t]\n[[arr]]\n");
    const std::string before = document.text;
    EXPECT_FALSE(toml_document_insert_value(document, path, integer(1))) << toml_render_key_path(path);
    EXPECT_EQ(document.text, before);
  }
}

// A key leaves together with the comment lines directly above it, and the blank lines around it
// close up: with a, b and c in blocks of their own, removing b leaves one blank line between a and
// c. When the key was the first under its header, the blank line after it goes as well, so that
// the next key follows the header directly.
TEST(TomlEdit, RemoveTakesTheCommentLinesAndEveryForm) {
  // Removing a table takes whatever lies below its path, wherever it stands: [t.later] goes
  // although [u] comes before it, and `# about u` stays because it belongs to [u]. Dotted keys
  // count too, so removing `a` takes both a.x and a.y. Removing a key that is not there succeeds
  // and changes nothing, unlike setting one. A byte order mark stays even when no other text is
  // left.
  expect_edits({
      {"comment lines above", "# c1\n# c2\na = 1\nb = 2\n", remove({"a"}), "b = 2\n"},
      {"block between blank lines", "a = 1\n\n# about b\nb = 2\n\n# about c\nc = 3\n", remove({"b"}),
       "a = 1\n\n# about c\nc = 3\n"},
      {"last block", "a = 1\n\n# about b\nb = 2\n", remove({"b"}), "a = 1\n"},
      {"first block", "# about a\na = 1\n\nb = 2\n", remove({"a"}), "b = 2\n"},
      {"first key under a header", "[t]\n# c\nk = 1\n\nj = 2\n", remove({"t", "k"}), "[t]\nj = 2\n"},
      {"multi-line string that looks like keys", "a = \"\"\"\nb = 1\n[t]\n\"\"\"\nb = 2\n", remove({"a"}), "b = 2\n"},
      {"multi-line array with comments", "x = [\n  1, # one\n  # two\n  2,\n]\ny = 3\n", remove({"x"}), "y = 3\n"},
      {"inline table", "p = { x = 1 }\nq = 2\n", remove({"p"}), "q = 2\n"},
      {"key of an inline table", "p = { x = 1, y = 2 }\n", remove({"p", "x"}), "p = { y = 2 }\n"},
      {"every dotted key", "a.x = 1\nb = 2\n# about a.y\na.y = 3\n", remove({"a"}), "b = 2\n"},
      {"one dotted key", "a.x = 1\na.y = 3\n", remove({"a", "x"}), "a.y = 3\n"},
      {"a section with its sub-tables, wherever they are",
       "top = 1\n\n# about t\n[t]\nk = 1\n\n[t.sub]\nj = 2\n\n# about u\n[u]\nv = 3\n\n[t.later]\nz = 1\n",
       remove({"t"}), "top = 1\n\n# about u\n[u]\nv = 3\n"},
      {"a table known only from its sub-tables", "[a.b]\nx = 1\n[a.c]\n[d]\n", remove({"a"}), "[d]\n"},
      {"an array of tables with its sub-tables",
       "[[fruits]]\nname = \"apple\"\n[fruits.physical]\ncolor = \"red\"\n\n# keep\n[other]\n\n[[fruits]]\nname = "
       "\"b\"\n",
       remove({"fruits"}), "# keep\n[other]\n"},
      {"a root key, not the same name in a table", "aiModel = \"x\"\n[extensions.ai]\naiModel = \"y\"\n",
       remove({"aiModel"}), "[extensions.ai]\naiModel = \"y\"\n"},
      {"nothing there", "a = 1\n", remove({"b"}), "a = 1\n"},
      {"byte order mark stays", "\xEF\xBB\xBF# c\r\na = 1\r\nb = 2\r\n", remove({"a"}),
       "\xEF\xBB\xBF"
       "b = 2\r\n"},
      {"everything",
       "\xEF\xBB\xBF"
       "a = 1\n",
       remove({"a"}), "\xEF\xBB\xBF"},
  });
}

TEST(TomlEdit, InsertTableAddsASectionAtTheEnd) {
  // [other] stands between the two sections of extensions.ai, so a copy has to pick sections by
  // their path and cannot take one stretch of text.
  const std::string reference =
      "x = 1\n"
      "\n"
      "# Bundled experimental AI extension.\n"
      "[extensions.ai]\n"
      "# inner\n"
      "enabled = false\n"
      "profiles = []\n"
      "\n"
      "[other]\n"
      "\n"
      "[extensions.ai.structuredOutputModes]\n"
      "\n";
  // Each edit carries its own copy of the reference text and parses it when it runs, so the model
  // outlives the call that receives its address.
  const auto from_reference = [&](TomlPath path) -> Edit {
    return [path = std::move(path), reference](TomlDocument& d) {
      const TomlDocument model = parsed(reference);
      return toml_document_insert_table(d, path, &model);
    };
  };
  // Asking for `extensions` brings both sections below it, although the reference has no
  // [extensions] header of its own. The header's comment and `# inner` come along, [other] does
  // not, and the last line of the file gets the line break it lacks before the new section starts.
  expect_edits({
      {"empty", "a = 1\n", [](TomlDocument& d) { return toml_document_insert_table(d, {"t", "u v"}); },
       "a = 1\n\n[t.\"u v\"]\n"},
      {"from a reference, with its sections below it", "leftPaneWidth = 500 # mine", from_reference({"extensions"}),
       "leftPaneWidth = 500 # mine\n\n# Bundled experimental AI extension.\n[extensions.ai]\n# inner\n"
       "enabled = false\nprofiles = []\n\n[extensions.ai.structuredOutputModes]\n"},
  });
  // Both refusals run on one document, so the single comparison at the end shows that neither of
  // them left a trace in the text.
  TomlDocument document = parsed("a = 1\n");
  const TomlDocument model = parsed(reference);
  EXPECT_FALSE(toml_document_insert_table(document, {"x"}, &model)) << "a value is no section";
  EXPECT_FALSE(toml_document_insert_table(document, {"a"})) << "already there";
  EXPECT_EQ(document.text, "a = 1\n");
}

// The source document decides which elements there are; the target decides where they stand and
// which comments lead them. Old elements are dropped as a whole, with their sub-tables, and are
// not matched one by one with the new ones.
TEST(TomlEdit, ReplaceArrayOfTablesWholesale) {
  const auto replace = [](TomlPath path, std::string source) -> Edit {
    return [path = std::move(path), source = std::move(source)](TomlDocument& d) {
      return toml_document_replace_array_of_tables(d, path, parsed(source));
    };
  };
  // [extensions.ai.profiles.openRouter] belongs to the element above it, so the elements and their
  // sub-tables have to be copied in the written order; otherwise it would end up in element b.
  const std::string profiles =
      "[[extensions.ai.profiles]]\n"
      "id = \"a\"\n"
      "name = \"First\"\n"
      "\n"
      "[extensions.ai.profiles.openRouter]\n"
      "privacy = \"NoDataCollection\"\n"
      "\n"
      "[[extensions.ai.profiles]]\n"
      "id = \"b\"\n";
  // Sections put where `profiles = []` stood would draw `limit = 24` into the last of them, so
  // they go to the end of the text. Elements that are already sections are replaced where the
  // first one stands: with [[p]], [q], [[p]] the new [[p]] lands above [q]. An empty list from the
  // source becomes a plain `p = []` among the keys, and a source without the key removes the
  // array.
  expect_edits({
      {"an empty list gives way to sections at the end",
       "[extensions.ai]\nenabled = false\nprofiles = []\nlimit = 24\n",
       replace({"extensions", "ai", "profiles"}, profiles),
       "[extensions.ai]\nenabled = false\nlimit = 24\n\n" + profiles},
      {"sections in place, under the first one's comments",
       "# profiles\n[[p]]\nid = \"old1\"\n[p.sub]\nx = 1\n\n[[p]]\nid = \"old2\"\n\n# other\n[other]\nk = 1\n",
       replace({"p"}, "# not copied\n[[p]]\nid = \"new\"\nname = \"n\"\n"),
       "# profiles\n[[p]]\nid = \"new\"\nname = \"n\"\n\n# other\n[other]\nk = 1\n"},
      {"elements scattered between other tables", "[[p]]\nid = 1\n\n[q]\n\n[[p]]\nid = 2\n",
       replace({"p"}, "[[p]]\nid = 3\n"), "[[p]]\nid = 3\n\n[q]\n"},
      {"an empty list from the source", "a = 1\n\n[[p]]\nid = 1\n", replace({"p"}, "p = []\n"), "a = 1\np = []\n"},
      {"an empty list for an empty list", "p = [] # none\n", replace({"p"}, "p = []\n"), "p = [] # none\n"},
      {"nothing in the source", "a = 1\n\n[[p]]\nid = 1\n", replace({"p"}, "a = 2\n"), "a = 1\n"},
  });
}

// Entries are matched by key. Those found on both sides take the source's value where they stand
// and keep their comments, those the source lacks are removed, and new ones are added. Tables
// inside the map are treated the same way: in "/a" one key goes, one changes below `# mine` and
// one is added, while all of "/b" goes.
TEST(TomlEdit, ReplaceMapLeavesExactlyTheSourceEntries) {
  const auto replace = [](TomlPath path, std::string source) -> Edit {
    return [path = std::move(path), source = std::move(source)](TomlDocument& d) {
      return toml_document_replace_map(d, path, parsed(source));
    };
  };
  // The two maps differ in kind: the entries of the first are tables with a section each, those of
  // the second are plain strings under one header.
  const TomlPath policies{"extensions", "ai", "repositoryPolicies"};
  const TomlPath modes{"extensions", "ai", "structuredOutputModes"};
  // An empty inline table and no map at all count as the same, so `{}` stays with its comment when
  // the source has none. An empty section in the source keeps or creates the header, whereas a
  // source without the map leaves nothing of a map whose last section is removed.
  expect_edits({
      {"an empty inline table stays when the source has none",
       "[extensions.ai]\n# Per-repository policies.\nrepositoryPolicies = {}\n", replace(policies, "[extensions.ai]\n"),
       "[extensions.ai]\n# Per-repository policies.\nrepositoryPolicies = {}\n"},
      {"an inline table gives way to the source's sections",
       "[extensions.ai]\nenabled = true\nrepositoryPolicies = {}\n",
       replace(
           policies,
           "[extensions.ai.repositoryPolicies.\"/home/me/repo.git\"]\nexclusions = []\nconventionalCommits = true\n"),
       "[extensions.ai]\nenabled = true\n\n[extensions.ai.repositoryPolicies.\"/home/me/repo.git\"]\nexclusions = "
       "[]\nconventionalCommits = true\n"},
      {"entries set, added and removed; comments of those that stay kept",
       "# remembered modes\n[extensions.ai.structuredOutputModes]\n# keep me\n\"a|b\" = \"json\"\n\n# gone\n\"c|d\" = "
       "\"tools\"\n",
       replace(modes, "[extensions.ai.structuredOutputModes]\n\"a|b\" = \"schema\"\n\"e|f\" = \"json\"\n"),
       "# remembered modes\n[extensions.ai.structuredOutputModes]\n# keep me\n\"a|b\" = \"schema\"\n\"e|f\" = "
       "\"json\"\n"},
      {"an empty map keeps its header", "[extensions.ai.structuredOutputModes]\n\"a|b\" = \"json\"\n",
       replace(modes, "[extensions.ai.structuredOutputModes]\n"), "[extensions.ai.structuredOutputModes]\n"},
      {"records inside made exact too",
       "[extensions.ai.repositoryPolicies.\"/a\"]\nincludeCommitHistory = true\n# mine\ndefaultLanguage = \"en\"\n\n"
       "[extensions.ai.repositoryPolicies.\"/b\"]\ndefaultLanguage = \"de\"\n",
       replace(policies, "[extensions.ai.repositoryPolicies.\"/a\"]\ndefaultLanguage = \"fr\"\nexclusions = [\"x\"]\n"),
       "[extensions.ai.repositoryPolicies.\"/a\"]\n# mine\ndefaultLanguage = \"fr\"\nexclusions = [\"x\"]\n"},
      {"the last entry removed", "a = 1\n\n[extensions.ai.repositoryPolicies.\"/a\"]\nx = 1\n", replace(policies, ""),
       "a = 1\n"},
      {"a new map", "a = 1\n", replace(modes, "[extensions.ai.structuredOutputModes]\n"),
       "a = 1\n\n[extensions.ai.structuredOutputModes]\n"},
  });
}

// Sections added later still stand in the order of their record: above those of the keys after them.
TEST(TomlEdit, NewSectionsGoAboveTheSectionsOfTheKeysAfterThemWithTheCommentsOfWhatTheyReplace) {
  // `before` lists the paths whose sections have to stay below the new one. In `file` both are
  // present, so new sections land above [ai.modes], the first of the two, and above its `# cache`
  // line as well. Where none of the listed sections exists, the new one goes to the end of the
  // text.
  const TomlSectionPlace before_modes{.before = {{"ai", "modes"}, {"ai", "usage"}}};
  const TomlSectionPlace before_usage{.before = {{"ai", "usage"}}};
  const std::string file =
      "[ai]\nenabled = true\n# Policies go here.\npolicies = {}\nprofiles = []\n\n# cache\n[ai.modes]\n\n"
      "[[ai.usage]]\nt = 1\n";
  // `# Policies go here.` stands directly above `policies = {}`, so it moves with the map to the
  // new section. In the second case `profiles = []` has no comment of its own, so nothing moves
  // and the line about policies stays where it was.
  expect_edits({
      {"a map that gives way keeps its comments above its sections", file,
       [&](TomlDocument& d) {
         // This lambda and those below refer to the places by reference, which holds because
         // expect_edits runs them before the test returns.
         return toml_document_replace_map(d, {"ai", "policies"}, parsed("[ai.policies.\"/r\"]\nx = 1\n"), before_modes);
       },
       "[ai]\nenabled = true\nprofiles = []\n\n# Policies go here.\n[ai.policies.\"/r\"]\nx = 1\n\n# cache\n"
       "[ai.modes]\n\n[[ai.usage]]\nt = 1\n"},
      {"a list of tables for an empty list", file,
       [&](TomlDocument& d) {
         return toml_document_replace_array_of_tables(d, {"ai", "profiles"}, parsed("[[ai.profiles]]\nid = 1\n"),
                                                      before_modes);
       },
       "[ai]\nenabled = true\n# Policies go here.\npolicies = {}\n\n[[ai.profiles]]\nid = 1\n\n# cache\n"
       "[ai.modes]\n\n[[ai.usage]]\nt = 1\n"},
      {"a table", "[ai]\nenabled = true\n[[ai.usage]]\nt = 1\n",
       [&](TomlDocument& d) { return toml_document_insert_table(d, {"ai", "modes"}, nullptr, before_usage); },
       "[ai]\nenabled = true\n\n[ai.modes]\n\n[[ai.usage]]\nt = 1\n"},
      {"nothing after it: at the end", "[ai]\nenabled = true\n",
       [&](TomlDocument& d) { return toml_document_insert_table(d, {"ai", "modes"}, nullptr, before_usage); },
       "[ai]\nenabled = true\n\n[ai.modes]\n"},
  });
}

// Offsets count bytes, so the file is read in binary mode and a CRLF stays two bytes.
std::string read_fixture(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An edited document is what reading its text gives: every statement where the text has it, and
// the same values, so that the next edit lands where it should.
void expect_same_as_read_again(const TomlDocument& document) {
  const TomlDocument fresh = parsed(document.text);
  EXPECT_TRUE(toml_values_equal(document.values, fresh.values));
  // The loop below indexes both lists with one counter, so a difference in length has to end the
  // check here.
  ASSERT_EQ(document.statements.size(), fresh.statements.size());
  // Replacing `300` by `424242` makes the text three bytes longer, so the offsets of all later
  // statements have to grow by three. `table` is an index into the statements and not an offset,
  // so it must stay the same when only a value changes.
  for (std::size_t i = 0; i < fresh.statements.size(); ++i) {
    const TomlStatement& edited = document.statements[i];
    const TomlStatement& read = fresh.statements[i];
    const auto offsets = [](const TomlStatement& s) {
      return std::vector<std::size_t>{s.begin, s.end, s.key_begin, s.key_end, s.value_begin, s.value_end};
    };
    EXPECT_EQ(offsets(edited), offsets(read)) << "statement " << i;
    EXPECT_EQ(edited.kind, read.kind) << "statement " << i;
    EXPECT_EQ(edited.path, read.path) << "statement " << i;
    EXPECT_EQ(edited.table, read.table) << "statement " << i;
  }
}

// Whatever the corpus throws at the reader, setting a key touches its value's bytes only, and
// removing it leaves a text that reads as the old one without that key.
TEST(TomlEdit, EveryKeyOfTheCorpusCanBeSetInPlaceAndRemoved) {
  // Counts the keys tried, so that a missing or shrunken corpus fails at the end and does not pass
  // with nothing tested.
  std::size_t keys = 0;
  for (const auto& entry : fs::directory_iterator(PELMOR_TOML_FIXTURES)) {
    if (entry.path().extension() != ".toml") continue;
    const TomlDocument original = parsed(read_fixture(entry.path()));
    for (const TomlStatement& statement : original.statements) {
      // A path through an array of tables does not tell its elements apart, so a key in one of
      // them cannot be singled out by path for setting or removing.
      if (statement.kind != TomlStatementKind::key_value || statement.in_array_element) continue;
      SCOPED_TRACE(entry.path().filename().string() + ": " + toml_render_key_path(statement.path));
      ++keys;
      // Each key starts from a fresh copy. The offsets in `statement` belong to the text of
      // `original` and would no longer fit a document that has been edited.
      TomlDocument document = original;
      auto done = toml_document_set_value(document, statement.path, integer(424242));
      ASSERT_TRUE(done) << done.error();
      const std::string& before = original.text;
      // The expected text is cut from the original at the value's own offsets, so one changed byte
      // outside the value, in a comment or in spacing, is enough to fail.
      EXPECT_EQ(document.text, before.substr(0, statement.value_begin) + "424242" + before.substr(statement.value_end));
      expect_same_as_read_again(document);
      // And again, to a value of another length and type, on the document edited once.
      done = toml_document_set_value(document, statement.path, text("a longer value"));
      ASSERT_TRUE(done) << done.error();
      expect_same_as_read_again(document);

      document = original;
      done = toml_document_remove(document, statement.path);
      ASSERT_TRUE(done) << done.error();
      EXPECT_EQ(toml_document_find(document, statement.path), nullptr);
      // Only the direction is checked: how many comment and blank lines leave with a key depends
      // on what surrounds it, but the key itself is gone and the text has to be shorter.
      EXPECT_LT(document.text.size(), before.size());
    }
  }
  EXPECT_GE(keys, 50U);
}

// A document holds its text and the values read from it side by side. An edit that fails must
// leave both as they were, since a caller may go on using the document after the error.
TEST(TomlEdit, NothingChangesWhenTheEditedTextWouldNotReadBack) {
  struct Case {
    std::string name;
    Edit edit;
  };
  // In the first three cases the place to write is valid and the value is what cannot be read
  // back: \xC3 opens a two-byte UTF-8 sequence that does not end, February 2023 has 28 days, and
  // the byte \xFF does not occur in UTF-8 at all.
  const std::vector<Case> cases = {
      {"ill-formed UTF-8 cannot be written", set({"a"}, text("caf\xC3"))},
      {"a date that does not exist", set({"a"}, toml::value<toml::date>(toml::date{2023, 2, 30}))},
      {"inserted into an inline table, also ill-formed", insert({"p", "y"}, text("\xFF"))},
      // The reference writes part of the table with dotted keys outside its sections: copying the
      // sections alone would lose a.k, and the check notices.
      {"a reference whose table is not all in its sections",
       [](TomlDocument& d) {
         const TomlDocument model = parsed("a.k = 1\n[a.b]\ny = 2\n");
         return toml_document_insert_table(d, {"a"}, &model);
       }},
  };
  for (const Case& c : cases) {
    TomlDocument document = parsed("# kept\na = 1 # as it was\np = { x = 1 }\n");
    const std::string before = document.text;
    auto done = c.edit(document);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(document.text, before) << c.name;
    // Comparing the text alone would miss values that were changed before the failure and not put
    // back.
    EXPECT_TRUE(toml_values_equal(document.values, parsed(before).values)) << c.name;
  }
}

}  // namespace
}  // namespace pelmor::support
