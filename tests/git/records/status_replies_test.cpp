/*
 * Fills status, submodule and diff replies by hand and compares the complete JSON that
 * `write_json` gives for them. The comparison is on text and not on parsed values, so key order,
 * nulls, escapes and enumeration names are all held fixed. Records are often filled only in part,
 * which brings their defaults into the expected text. `written_names` puts bare enumeration values
 * through the same writer.
 */
#include "git/records/status_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_record.h"

namespace pelmor::git {
namespace {

using support::write_json;

TEST(StatusReplies, CleanStatusCarriesEveryKeyInOrderWithNulls) {
  // Just the branch is set, so everything else in the expected text is a default: lists are empty
  // arrays, flags are false and unset texts are null. No key is dropped for being empty.
  RepoStatus status;
  status.current_branch = "main";
  EXPECT_EQ(
      write_json(status),
      R"({"changedFiles":[],"stagedFiles":[],"unversionedFiles":[],"unversionedItems":[],"submodules":[],)"
      R"("currentBranch":"main","detachedHead":false,"shallow":false,"mergeInProgress":false,)"
      R"("mergeHeadBranch":null,"conflictedFiles":[],"markedFiles":[],"mergeMessage":null,"rebaseInProgress":false,)"
      R"("rebaseOnto":null,"rebaseBranch":null,"amInProgress":false,"cherryPickInProgress":false,"cherryPickHead":null,"revertInProgress":false,)"
      R"("revertHead":null})");
}

TEST(StatusReplies, BusyStatusWritesItsElementsAndTextsExactly) {
  RepoStatus status;
  // The submodule row sets no counts and gets null for both, which is different from the 0
  // deletions of the first row. The first row sets no kind and is written as "file".
  status.changed_files = {{.path = "both.txt", .status = " M", .additions = 2, .deletions = 0},
                          {.path = "vendor/lib", .status = " M", .kind = FileEntryKind::submodule}};
  // "both.txt" is listed again here with counts of its own. In the second path \xC3\xA9 is valid
  // UTF-8, but \xFF is not valid in any UTF-8 text, so the row shows how the writer treats a path
  // that is not proper text.
  status.staged_files = {{.path = "both.txt", .status = "M ", .additions = 1, .deletions = 1},
                         {.path = "caf\xC3\xA9/\xFF.txt", .status = "added", .kind = FileEntryKind::file}};
  // The same two paths are given twice, as plain texts and as items with a kind, because the reply
  // has a key for each list.
  status.unversioned_files = {"new/", "notes.md"};
  status.unversioned_items = {{.path = "new/", .kind = UnversionedItemKind::directory},
                              {.path = "notes.md", .kind = UnversionedItemKind::file}};
  status.current_branch = "detached@abc1234";
  status.detached_head = true;
  status.merge_in_progress = true;
  status.merge_head_branch = "feature";
  status.conflicted_files = {{.path = "x.c", .conflict_type = "both_modified"}};
  // The line breaks and the tab have to come out as JSON escapes, and the final line break must
  // not be trimmed.
  status.merge_message = "Merge branch 'feature'\n\n# Conflicts:\n#\tx.c\n";
  // The invalid byte \xFF is replaced by U+FFFD, spelled \xEF\xBF\xBD here, while the valid
  // \xC3\xA9 passes through unescaped. These are ordinary literals and not raw ones because the
  // bytes need hex escapes, so `\\n` stands for the two characters backslash and n in the output.
  // The statuses " M" and "M " keep their space on its own side.
  EXPECT_EQ(write_json(status),
            "{\"changedFiles\":[{\"path\":\"both.txt\",\"status\":\" M\",\"additions\":2,\"deletions\":0,"
            "\"kind\":\"file\"},{\"path\":\"vendor/lib\",\"status\":\" M\",\"additions\":null,\"deletions\":null,"
            "\"kind\":\"submodule\"}],\"stagedFiles\":[{\"path\":\"both.txt\",\"status\":\"M \",\"additions\":1,"
            "\"deletions\":1,\"kind\":\"file\"},{\"path\":\"caf\xC3\xA9/\xEF\xBF\xBD.txt\",\"status\":\"added\","
            "\"additions\":null,\"deletions\":null,\"kind\":\"file\"}],\"unversionedFiles\":[\"new/\",\"notes.md\"],"
            "\"unversionedItems\":[{\"path\":\"new/\",\"kind\":\"directory\"},{\"path\":\"notes.md\",\"kind\":"
            "\"file\"}],\"submodules\":[],\"currentBranch\":\"detached@abc1234\",\"detachedHead\":true,"
            "\"shallow\":false,\"mergeInProgress\":true,\"mergeHeadBranch\":\"feature\",\"conflictedFiles\":"
            "[{\"path\":\"x.c\",\"conflictType\":\"both_modified\"}],\"markedFiles\":[],\"mergeMessage\":\"Merge "
            "branch 'feature'\\n\\n"
            "# "
            "Conflicts:\\n#\\tx.c\\n\",\"rebaseInProgress\":false,\"rebaseOnto\":null,\"rebaseBranch\":null,"
            "\"amInProgress\":false,\"cherryPickInProgress\":"
            "false,\"cherryPickHead\":null,\"revertInProgress\":false,\"revertHead\":null}");
}

TEST(StatusReplies, SubmoduleRowWritesEveryKeyInOrder) {
  // Fields not set here or below show up as null for texts and false for flags, each in its fixed
  // place between the set ones.
  SubmoduleStatus row{.path = "libs/core", .name = "core", .configured_url = "https://example.com/core.git"};
  row.expected_commit = "1111111";
  row.checked_out_commit = "2222222";
  row.unstaged_gitlink = true;
  row.initialised = true;
  row.out_of_sync = true;
  // The flag `out_of_sync` and the state of the same name are separate keys in the reply, so both
  // are set. The state's value is written in camel case, like the keys.
  row.state = SubmoduleState::out_of_sync;
  EXPECT_EQ(write_json(row),
            R"({"path":"libs/core","name":"core","configuredUrl":"https://example.com/core.git","localUrl":null,)"
            R"("branch":null,"currentBranch":null,"expectedCommit":"1111111","parentHeadCommit":null,)"
            R"("checkedOutCommit":"2222222","stagedGitlink":false,"unstagedGitlink":true,"upstreamBranch":null,)"
            R"("initialised":true,"missing":false,"dirty":false,"outOfSync":true,"syncRequired":false,)"
            R"("state":"outOfSync"})");
}

TEST(StatusReplies, DiffLinesCarryNullForTheSideTheyAreMissingFrom) {
  FileDiff diff{.file_path = "a.txt", .line_ending = LineEndingStyle::crlf};
  // A context line has a number on both sides, a removed line only the old one and an added line
  // only the new one. The absent side is written as null and not as 0. The carriage return in
  // "old\r" belongs to the content and has to survive as an escape.
  diff.hunks = {{.header = "@@ -1,2 +1,2 @@ fn main()",
                 .lines = {{.kind = DiffLineKind::context, .content = "same", .old_line_no = 1, .new_line_no = 1},
                           {.kind = DiffLineKind::remove, .content = "old\r", .old_line_no = 2},
                           {.kind = DiffLineKind::add, .content = "n\xC3\xA9w\tline", .new_line_no = 2}}}};
  EXPECT_EQ(write_json(diff),
            "{\"filePath\":\"a.txt\",\"hunks\":[{\"header\":\"@@ -1,2 +1,2 @@ fn main()\",\"lines\":["
            "{\"kind\":\"context\",\"content\":\"same\",\"oldLineNo\":1,\"newLineNo\":1},"
            "{\"kind\":\"remove\",\"content\":\"old\\r\",\"oldLineNo\":2,\"newLineNo\":null},"
            "{\"kind\":\"add\",\"content\":\"n\xC3\xA9w\\tline\",\"oldLineNo\":null,\"newLineNo\":2}]}],"
            "\"isBinary\":false,\"lineEnding\":\"crlf\",\"detectedFileType\":null}");

  // A binary file has no hunks and still writes the key with an empty array. Its line ending is
  // left unset, which gives "unknown".
  const FileDiff binary{.file_path = "logo.png", .is_binary = true, .detected_file_type = "image/png"};
  EXPECT_EQ(write_json(binary), R"({"filePath":"logo.png","hunks":[],"isBinary":true,"lineEnding":"unknown",)"
                                R"("detectedFileType":"image/png"})");
}

TEST(StatusReplies, CountsAndSubmodulePreviewWriteEveryKey) {
  // 4294967295 is the largest 32-bit unsigned value. Passed through a signed 32-bit integer it
  // would typically come out as -1, so this count shows that the writer keeps it unsigned.
  EXPECT_EQ(write_json(NumstatResult{.file_path = "f", .additions = 4294967295u, .deletions = 0}),
            R"({"filePath":"f","additions":4294967295,"deletions":0})");
  // The current commit and the parent's head commit are left out and come back as null between
  // their neighbours. C++ wants these initialisers in the order in which the members are declared,
  // so moving a member can stop this from compiling.
  const SubmoduleRemotePreview preview{.repo_path = "/r",
                                       .path = "libs/core",
                                       .recursive = true,
                                       .remote = "origin",
                                       .branch = "main",
                                       .index_commit = "aaa",
                                       .target_commit = "bbb",
                                       .will_detach_head = true,
                                       .configuration_token = "t0"};
  EXPECT_EQ(write_json(preview),
            R"({"repoPath":"/r","path":"libs/core","recursive":true,"remote":"origin","branch":"main",)"
            R"("currentCommit":null,"indexCommit":"aaa","parentHeadCommit":null,"targetCommit":"bbb",)"
            R"("alreadyCheckedOut":false,"willDetachHead":true,"configurationToken":"t0"})");
}

// Writes each variant as a JSON document of its own and returns the texts in the order given. The
// texts include the JSON quotes, which is why the expected names below carry them too.
template <typename Enum>
std::vector<std::string> written_names(std::initializer_list<Enum> variants) {
  std::vector<std::string> names;
  for (const Enum variant : variants) names.push_back(write_json(variant));
  return names;
}

TEST(StatusReplies, EnumerationsUseTheirExactWireNames) {
  using S = SubmoduleState;
  // `out_of_sync` and `sync_required` become camel case on the wire. The two lists are matched by
  // position, so a new variant needs its name at the same place in the second list.
  EXPECT_EQ(
      written_names({S::clean, S::uninitialised, S::missing, S::dirty, S::out_of_sync, S::conflict, S::sync_required}),
      (std::vector<std::string>{R"("clean")", R"("uninitialised")", R"("missing")", R"("dirty")", R"("outOfSync")",
                                R"("conflict")", R"("syncRequired")"}));
  using L = LineEndingStyle;
  EXPECT_EQ(written_names({L::lf, L::crlf, L::mixed, L::unknown}),
            (std::vector<std::string>{R"("lf")", R"("crlf")", R"("mixed")", R"("unknown")"}));
  using D = DiffLineKind;
  EXPECT_EQ(written_names({D::add, D::remove, D::context}),
            (std::vector<std::string>{R"("add")", R"("remove")", R"("context")"}));
  using F = FileEntryKind;
  EXPECT_EQ(written_names({F::file, F::directory, F::submodule}),
            (std::vector<std::string>{R"("file")", R"("directory")", R"("submodule")"}));
  using U = UnversionedItemKind;
  // "file" and "directory" are also names of `FileEntryKind`, but this is a separate enumeration,
  // so its names are checked separately.
  EXPECT_EQ(written_names({U::file, U::directory}), (std::vector<std::string>{R"("file")", R"("directory")"}));
}

}  // namespace
}  // namespace pelmor::git
