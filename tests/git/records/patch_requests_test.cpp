/*
 * Checks how the patch import and export requests are read from JSON objects and arrays. Tables of
 * inputs go through detail, which yields "accepted" or the exact refusal, and request is used
 * where the parsed values matter.
 */
#include "git/records/patch_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request_detail.h"

namespace pelmor::git {
namespace {

using test::detail;
using test::request;
using test::RequestCase;

TEST(PatchRequests, PatchRecords) {
  // An absent threeWay is accepted and a null one is not. The one-element array fails because
  // patchPath, in second place, has no default.
  const std::vector<RequestCase> imports = {
      {R"({"repoPath":"/r","patchPath":"/p"})", "accepted"},
      {R"({"repoPath":"/r","patchPath":"/p","threeWay":null})", "invalid type: null, expected a boolean"},
      {R"(["/r"])", "invalid length 1, expected struct ImportPatchRequest with 3 elements"},
  };
  for (const auto& c : imports) EXPECT_EQ(detail<ImportPatchRequest>(c.json), c.expected) << c.json;
  EXPECT_FALSE(request<ImportPatchRequest>(R"(["/r","/p"])")->three_way);

  // Scope names must match exactly, so "Staged" is refused. The errors for a selection come from
  // the nested record: the pair ["a"] is reported as length 1 of 2, not as a fault of the outer
  // array.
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
  EXPECT_TRUE(request<ExportPatchRequest>(R"(["/r","/p","all"])")->files.empty());
  // A map with a null value is another way to write the scope, and each selected file may be a
  // pair of path and staged flag.
  const auto selected = request<ExportPatchRequest>(R"(["/r","/p",{"selected":null},[["a.c",true],["b.c",false]]])");
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->scope, ExportPatchScope::selected);
  // The size must be settled before the elements are indexed.
  ASSERT_EQ(selected->files.size(), 2u);
  EXPECT_EQ(selected->files[0].path, "a.c");
  EXPECT_TRUE(selected->files[0].staged);
  EXPECT_FALSE(selected->files[1].staged);

  // Without a third element the list is empty; with one, order and spaces are kept.
  EXPECT_TRUE(request<ExportCommitPatchRequest>(R"(["/r","/p"])")->commit_hashes.empty());
  EXPECT_EQ(request<ExportCommitPatchRequest>(R"(["/r","/p",["b"," a "]])")->commit_hashes,
            (std::vector<std::string>{"b", " a "}));
}

}  // namespace
}  // namespace pelmor::git
