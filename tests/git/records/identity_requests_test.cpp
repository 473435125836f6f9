/*
 * Checks how requests to read or set a git identity are parsed from JSON. For accepted input the
 * tests look at the fields of the parsed request; for refused input they compare the exact message
 * that detail returns. Both requests are tried as objects and as arrays, where position alone
 * decides which field a value fills.
 */
#include "git/records/identity_requests.h"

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

TEST(IdentityRequests, IdentityScopeAlsoReadsItsNamesWithASmallInitial) {
  const std::string unknown = "expected one of `Local`, `local`, `Global`, `global`";
  // Only the first letter of a scope may vary in case, so GLOBAL and lOCAL are refused. A null
  // scope is a type error, not a missing field.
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
  // A scope may also come as an object whose single key is the name and whose value is null.
  for (const auto& [json, scope] : std::vector<Scope>{{R"("Local")", IdentityScope::local},
                                                      {R"("local")", IdentityScope::local},
                                                      {R"({"global":null})", IdentityScope::global},
                                                      {R"("Global")", IdentityScope::global}}) {
    const auto read = request<IdentityRequest>(R"(["",)" + json + "]");
    // Stops here on a refused request, since the lines below read through the result.
    ASSERT_TRUE(read) << json;
    EXPECT_EQ(read->scope, scope) << json;
    EXPECT_EQ(read->repo_path, "") << json;
  }
}

TEST(IdentityRequests, SetIdentityReadsEverySettingAsEmptyUnlessGiven) {
  // A name given as null reads the same as the settings that are left out: no value.
  const auto plain = request<SetIdentityRequest>(R"({"repoPath":"/r","scope":"Local","name":null})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->name, std::nullopt);
  EXPECT_EQ(plain->email, std::nullopt);
  EXPECT_EQ(plain->commit_signing_enabled, std::nullopt);
  EXPECT_TRUE(plain->clear_fields.empty());

  const auto full = request<SetIdentityRequest>(
      R"(["/r","global"," Ann ","a@b","KEY","ssh","~/.ssh/allowed",false,["email","commitSigningEnabled"]])");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->scope, IdentityScope::global);
  // Texts arrive as sent: the blanks around the name stay, and the tilde in the path below is not
  // expanded.
  EXPECT_EQ(full->name, " Ann ");
  EXPECT_EQ(full->ssh_key_path, "~/.ssh/allowed");
  // Holds only for a value that is present and false; an empty optional does not equal false.
  EXPECT_EQ(full->commit_signing_enabled, false);
  EXPECT_EQ(full->clear_fields, (std::vector{IdentityField::email, IdentityField::commit_signing_enabled}));

  const std::string fields =
      "expected one of `name`, `email`, `signingKey`, `signingFormat`, `sshKeyPath`, `commitSigningEnabled`";
  // clearFields may be left out but not be null, unlike the name above. In an array it is the
  // ninth element and the only one that may be dropped: eight are accepted, while seven fail even
  // though the eighth could be null.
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

}  // namespace
}  // namespace pelmor::git
