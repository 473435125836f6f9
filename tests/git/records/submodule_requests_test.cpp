/*
 * Checks the submodule apply and action requests, above all when `recursive` may be left out: that
 * depends on the record and on whether it comes as an object or an array.
 */
#include "git/records/submodule_requests.h"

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

TEST(SubmoduleRequests, SubmoduleApplyKeepsItsRecursiveDefaultOnlyInTheObjectForm) {
  // The required keys besides the path pair, spliced in before the closing brace.
  const std::string preview = R"("remote":"origin","branch":"main","targetCommit":"t","configurationToken":"k")";
  const auto object = request<SubmoduleApplyRequest>(R"({"repoPath":"/r","path":"sub",)" + preview + "}");
  ASSERT_TRUE(object);
  // The object names neither the flag nor the three commits, and they become false and empty.
  EXPECT_FALSE(object->recursive);
  EXPECT_EQ(object->current_commit, std::nullopt);
  EXPECT_EQ(object->index_commit, std::nullopt);
  EXPECT_EQ(object->parent_head_commit, std::nullopt);

  // The array form fills no gaps: an unknown current commit needs a null, and nine elements fail
  // for want of the token.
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
  // "i" is the seventh element, right after the null, so this also shows that the null used up its
  // place.
  EXPECT_EQ(array->index_commit, "i");
  EXPECT_EQ(array->configuration_token, "k");

  // Unlike the apply array, this one may stop before `recursive`. The failure below still quotes
  // the full size of 3, although two elements are enough.
  const auto action = request<SubmoduleActionRequest>(R"(["/r","sub"])");
  ASSERT_TRUE(action);
  EXPECT_FALSE(action->recursive);
  EXPECT_EQ(detail<SubmoduleActionRequest>(R"(["/r"])"),
            "invalid length 1, expected struct SubmoduleActionRequest with 3 elements");
}

}  // namespace
}  // namespace pelmor::git
