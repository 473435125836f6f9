/*
 * Checks how identity, patch and submodule requests are read from JSON, both as objects with named
 * keys and as arrays with fields by position. request gives the parsed record, while detail gives
 * a text: "accepted" or the exact reason for refusal. The tests use the first to look at values
 * and defaults, and the second for tables of good and bad input. Much of the interest lies in
 * which fields may be left out, which may be null, and where the two forms differ.
 */
#include "git/records/patch_identity_submodule_requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "request_detail.h"

namespace pelmor::git {
namespace {

using test::detail;
using test::request;
using test::RequestCase;

TEST(PatchIdentitySubmoduleRequests, IdentityScopeAlsoReadsItsNamesWithASmallInitial) {
  const std::string unknown = "expected one of `Local`, `local`, `Global`, `global`";
  // Letter case is free for the initial alone, so `GLOBAL` and `lOCAL` are refused. An absent
  // scope and a null scope give different errors, because null is reported as a wrong type.
  const std::vector<RequestCase> cases = {
      {R"({"repoPath":"/r","scope":"GLOBAL"})", "unknown variant `GLOBAL`, " + unknown},
      {R"({"repoPath":"/r","scope":"lOCAL"})", "unknown variant `lOCAL`, " + unknown},
      {R"({"repoPath":"/r","scope":null})", "invalid type: null, expected string or map"},
      {R"({"repoPath":"/r"})", "missing field `scope`"},
      {R"(["/r"])", "invalid length 1, expected struct IdentityRequest with 2 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<IdentityRequest>(c.json), c.expected) << c.json;
  struct Scope {
    std::string json;
    IdentityScope scope;
  };
  // An enumerator may also be given as a map with one key and a null value, so {"global":null}
  // reads the same as "global".
  for (const auto& [json, scope] : std::vector<Scope>{{R"("Local")", IdentityScope::local},
                                                      {R"("local")", IdentityScope::local},
                                                      {R"({"global":null})", IdentityScope::global},
                                                      {R"("Global")", IdentityScope::global}}) {
    // The array form puts the path first and the scope second. An empty path is accepted at this
    // stage, so parsing does not check that a repository is named.
    const auto read = request<IdentityRequest>(R"(["",)" + json + "]");
    ASSERT_TRUE(read) << json;
    EXPECT_EQ(read->scope, scope) << json;
    EXPECT_EQ(read->repo_path, "") << json;
  }
}

TEST(PatchIdentitySubmoduleRequests, SetIdentityReadsEverySettingAsEmptyUnlessGiven) {
  // A null name and an email that is not mentioned both end up as absent, so the record cannot
  // tell the two apart.
  const auto plain = request<SetIdentityRequest>(R"({"repoPath":"/r","scope":"Local","name":null})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->name, std::nullopt);
  EXPECT_EQ(plain->email, std::nullopt);
  EXPECT_EQ(plain->commit_signing_enabled, std::nullopt);
  EXPECT_TRUE(plain->clear_fields.empty());

  // Values are kept as sent: the spaces around "Ann" stay and the tilde in the path is not
  // expanded. The false in eighth place must arrive as a set value, distinct from the absent one
  // above.
  const auto full = request<SetIdentityRequest>(
      R"(["/r","global"," Ann ","a@b","KEY","ssh","~/.ssh/allowed",false,["email","commitSigningEnabled"]])");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->scope, IdentityScope::global);
  EXPECT_EQ(full->name, " Ann ");
  EXPECT_EQ(full->ssh_key_path, "~/.ssh/allowed");
  EXPECT_EQ(full->commit_signing_enabled, false);
  EXPECT_EQ(full->clear_fields, (std::vector{IdentityField::email, IdentityField::commit_signing_enabled}));

  const std::string fields =
      "expected one of `name`, `email`, `signingKey`, `signingFormat`, `sshKeyPath`, `commitSigningEnabled`";
  // In the array form the nullable settings still need their places. Eight elements are accepted
  // because only the ninth, clearFields, has a default; seven are refused, even though an object
  // may leave those same settings out. clearFields itself may be absent but not null, and its
  // entries use the camel-case wire names, so `signing_key` is unknown.
  const std::vector<RequestCase> cases = {
      {R"({"repoPath":"/r","scope":"Local","clearFields":null})", "invalid type: null, expected a sequence"},
      {R"({"repoPath":"/r","scope":"Local","clearFields":["signing_key"]})",
       "unknown variant `signing_key`, " + fields},
      {R"(["/r","Local",null,null,null,null,null,null])", "accepted"},
      {R"(["/r","Local",null,null,null,null,null])",
       "invalid length 7, expected struct SetIdentityRequest with 9 elements"},
      {R"({"repoPath":"/r","scope":"Local","commitSigningEnabled":"true"})",
       R"(invalid type: string "true", expected a boolean)"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<SetIdentityRequest>(c.json), c.expected) << c.json;
}

TEST(PatchIdentitySubmoduleRequests, PatchRecords) {
  // threeWay may be left out but may not be null: the default covers absence, not a null value.
  const std::vector<RequestCase> imports = {
      {R"({"repoPath":"/r","patchPath":"/p"})", "accepted"},
      {R"({"repoPath":"/r","patchPath":"/p","threeWay":null})", "invalid type: null, expected a boolean"},
      {R"(["/r"])", "invalid length 1, expected struct ImportPatchRequest with 3 elements"},
  };
  for (const auto& c : imports) EXPECT_EQ(detail<ImportPatchRequest>(c.json), c.expected) << c.json;
  // Two elements are enough, as the missing third falls back to false.
  EXPECT_FALSE(request<ImportPatchRequest>(R"(["/r","/p"])")->three_way);

  // Unlike the identity scope, this scope takes no capital initial, so "Staged" is refused. A file
  // selection needs its staged flag in both forms: the object reports the missing field by name,
  // the array reports its length.
  const std::vector<RequestCase> exports = {
      {R"({"repoPath":"/r","patchPath":"/p"})", "missing field `scope`"},
      {R"({"repoPath":"/r","patchPath":"/p","scope":"Staged"})",
       "unknown variant `Staged`, expected one of `staged`, `unstaged`, `all`, `selected`"},
      {R"(["/r","/p","selected",[{"path":"a"}]])", "missing field `staged`"},
      {R"(["/r","/p","selected",[["a"]]])",
       "invalid length 1, expected struct ExportPatchFileSelection with 2 elements"},
      {R"(["/r","/p"])", "invalid length 2, expected struct ExportPatchRequest with 4 elements"},
  };
  for (const auto& c : exports) EXPECT_EQ(detail<ExportPatchRequest>(c.json), c.expected) << c.json;
  // The file list may be left out even with no "selected" scope in play, and is then empty.
  EXPECT_TRUE(request<ExportPatchRequest>(R"(["/r","/p","all"])")->files.empty());
  // Scope and selections are given in their alternative shapes here: the scope as a map with a
  // null value, and each file as a pair of path and staged flag.
  const auto selected = request<ExportPatchRequest>(R"(["/r","/p",{"selected":null},[["a.c",true],["b.c",false]]])");
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->scope, ExportPatchScope::selected);
  // This stops the test before the indexing below if the list has the wrong size.
  ASSERT_EQ(selected->files.size(), 2u);
  EXPECT_EQ(selected->files[0].path, "a.c");
  EXPECT_TRUE(selected->files[0].staged);
  EXPECT_FALSE(selected->files[1].staged);

  // The list of hashes defaults to empty. When given, its order and the spaces within its entries
  // are kept, as " a " shows.
  EXPECT_TRUE(request<ExportCommitPatchRequest>(R"(["/r","/p"])")->commit_hashes.empty());
  EXPECT_EQ(request<ExportCommitPatchRequest>(R"(["/r","/p",["b"," a "]])")->commit_hashes,
            (std::vector<std::string>{"b", " a "}));
}

TEST(PatchIdentitySubmoduleRequests, SubmoduleApplyKeepsItsRecursiveDefaultOnlyInTheObjectForm) {
  // A fragment without braces, to be joined between the opening keys and the closing brace of the
  // object below.
  const std::string preview = R"("remote":"origin","branch":"main","targetCommit":"t","configurationToken":"k")";
  const auto object = request<SubmoduleApplyRequest>(R"({"repoPath":"/r","path":"sub",)" + preview + "}");
  ASSERT_TRUE(object);
  // The object leaves out recursive and the three commits. The flag falls back to false and the
  // commits become absent.
  EXPECT_FALSE(object->recursive);
  EXPECT_EQ(object->current_commit, std::nullopt);
  EXPECT_EQ(object->index_commit, std::nullopt);
  EXPECT_EQ(object->parent_head_commit, std::nullopt);

  // The array form needs all ten elements, so no default applies there. With two elements it
  // already stops at the third, the recursive flag, and reports length 2. Nulls still count as
  // elements, which is why the second case passes.
  const std::vector<RequestCase> cases = {
      {R"({"repoPath":"/r","path":"sub","remote":"origin","branch":"main","targetCommit":"t"})",
       "missing field `configurationToken`"},
      {R"(["/r","sub",true,"origin","main",null,"i","h","t","k"])", "accepted"},
      {R"(["/r","sub",true,"origin","main",null,"i","h","t"])",
       "invalid length 9, expected struct SubmoduleApplyRequest with 10 elements"},
      {R"(["/r","sub"])", "invalid length 2, expected struct SubmoduleApplyRequest with 10 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<SubmoduleApplyRequest>(c.json), c.expected) << c.json;
  const auto array = request<SubmoduleApplyRequest>(R"(["/r","sub",true,"origin","main",null,"i","h","t","k"])");
  ASSERT_TRUE(array);
  EXPECT_TRUE(array->recursive);
  EXPECT_EQ(array->index_commit, "i");
  EXPECT_EQ(array->configuration_token, "k");

  // The action request does fill in recursive from a short array, so two elements are accepted
  // here where the apply request refuses them.
  const auto action = request<SubmoduleActionRequest>(R"(["/r","sub"])");
  ASSERT_TRUE(action);
  EXPECT_FALSE(action->recursive);
  EXPECT_EQ(detail<SubmoduleActionRequest>(R"(["/r"])"),
            "invalid length 1, expected struct SubmoduleActionRequest with 3 elements");
}

}  // namespace
}  // namespace pelmor::git
