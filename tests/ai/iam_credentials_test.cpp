/*
 * Checks the reader of IAM credential texts against a table of accepted and refused inputs. Every
 * text goes both to parse_iam_credentials and to the yes/no check is_iam_credentials_json, so the
 * two cannot drift apart without a failure here. Accepted texts are compared field by field, and
 * refused ones by their single error code.
 */
#include "ai/iam_credentials.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelmor::ai {
namespace {

TEST(IamCredentials, ReadsTheObjectOrTheTripleAndRefusesAnythingElseWithOneCode) {
  const struct {
    std::string text;
    // An empty optional marks a refused text. In accepted ones the session token is trimmed, so "
    // T " reads as "T" and a blank one as no token, while the key id " A " keeps its spaces.
    std::optional<IamCredentials> expected;
  } cases[] = {
      {R"({"accessKeyId":"A","secretAccessKey":"S"})", IamCredentials{"A", "S", std::nullopt}},
      {R"({"accessKeyId":" A ","secretAccessKey":"S","sessionToken":" T ","region":1})",
       IamCredentials{" A ", "S", "T"}},
      {R"({"accessKeyId":"A","secretAccessKey":"S","sessionToken":"  "})", IamCredentials{"A", "S", std::nullopt}},
      {R"({"accessKeyId":"A","secretAccessKey":"S","sessionToken":null})", IamCredentials{"A", "S", std::nullopt}},
      {R"(["A","S",null])", IamCredentials{"A", "S", std::nullopt}},
      {R"( ["A","S","T"] )", IamCredentials{"A", "S", "T"}},
      // Refused.
      {R"(["A","S"])", std::nullopt},
      {R"(["A","S","T","U"])", std::nullopt},
      {R"({"accessKeyId":"   ","secretAccessKey":"S"})", std::nullopt},
      {R"({"accessKeyId":"A","secretAccessKey":""})", std::nullopt},
      {R"({"accessKeyId":"A"})", std::nullopt},
      {R"({"accessKeyId":"A","accessKeyId":"B","secretAccessKey":"S"})", std::nullopt},
      {R"({"accessKeyId":1,"secretAccessKey":"S"})", std::nullopt},
      {R"({"accessKeyId":"A","secretAccessKey":"S"} x)", std::nullopt},
      {"plain-token", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = parse_iam_credentials(c.text);
    EXPECT_EQ(is_iam_credentials_json(c.text), c.expected.has_value()) << c.text;
    if (c.expected) {
      // The fatal form is needed because the next lines dereference the result; a failure here
      // ends the whole test, leaving later rows unrun.
      ASSERT_TRUE(read) << c.text;
      EXPECT_EQ(read->access_key_id, c.expected->access_key_id);
      EXPECT_EQ(read->secret_access_key, c.expected->secret_access_key);
      EXPECT_EQ(read->session_token, c.expected->session_token);
    } else {
      ASSERT_FALSE(read) << c.text;
      // Nothing of the secret text goes with the failure.
      EXPECT_EQ(read.error(), ai_error(error_code::api_key_invalid)) << c.text;
    }
  }
}

}  // namespace
}  // namespace pelmor::ai
