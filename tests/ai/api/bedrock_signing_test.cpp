/*
 * Checks Signature Version 4 signing of Bedrock requests: sign_bedrock_request takes a request, a
 * JSON key string, the body and a time, and adds its date, authorization and token headers to the
 * request in place. One table pins complete signatures at a fixed time. The others cover the
 * region read from the host, the credential formats accepted, and the header values refused.
 * Failures are compared by error code, and several tests also check that a refused request gained
 * no authorization header.
 */
#include "ai/api/bedrock_signing.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor::ai {
namespace {

// The date goes into x-amz-date, the credential scope and the signature, so the expected
// signatures hold for this one second only.
const auto vector_time = std::chrono::system_clock::from_time_t(1'440'938'160);  // 20150830T123600Z
const std::string key = R"({"accessKeyId":"AKIDEXAMPLE","secretAccessKey":"wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"})";
// Same key pair as above, so the two converse cases differ in nothing but the session token.
const std::string key_with_token =
    R"({"accessKeyId":"AKIDEXAMPLE","secretAccessKey":"wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY","sessionToken":"SESSIONTOKEN123"})";
constexpr std::string_view haiku_url =
    "https://bedrock-runtime.eu-west-2.amazonaws.com/model/anthropic.claude-3-haiku-20240307-v1:0/converse";

// Success becomes "ok", so a table can hold either outcome as one string.
std::string code_of(const std::expected<void, AiError>& result) {
  return result ? "ok" : std::string(result.error().code.text());
}

// Matches the name by exact letter case, which the signing test relies on to tell "authorization"
// from "Authorization". The pointer refers into request.headers, so adding or removing headers
// afterwards may invalidate it.
const ProviderHeader* header(const ProviderRequest& request, std::string_view name) {
  for (const auto& each : request.headers) {
    if (each.name == name) return &each;
  }
  return nullptr;
}

// The method is left at the default of ProviderRequest; the one row that needs GET builds its
// request by hand.
ProviderRequest converse(std::string_view url) {
  ProviderRequest request;
  request.url = std::string(url);
  request.headers = {{"content-type", "application/json"}};
  request.body = R"({"messages":[]})";
  return request;
}

// The rows vary what enters the signature: a token header, a query string with an empty body and
// no content type, and a path that already holds %2F. A slip in encoding or header order changes
// the hash, and the whole header value is compared.
TEST(SignBedrockRequest, MatchesTheKnownSignatures) {
  const struct {
    std::string name;
    ProviderRequest request;
    std::string key;
    std::string signed_headers;
    std::string signature;
  } cases[] = {
      {"converse", converse(haiku_url), key, "content-type;host;x-amz-date",
       "f6dd9df5c1f2854f479694e8d827a89169937e0f42027ce1fcc1c12c3f5d4064"},
      {"with a session token", converse(haiku_url), key_with_token, "content-type;host;x-amz-date;x-amz-security-token",
       "8dc7743ef9e34d0a8ddad1fd49e931fb7e3584cd12c47048f02696f8286be5e1"},
      {"control-plane list",
       {"GET",
        "https://bedrock.us-east-1.amazonaws.com/inference-profiles?typeEquals=SYSTEM_DEFINED&maxResults=1000",
        {},
        ""},
       key,
       "host;x-amz-date",
       "12ae19b810255e4ab3fd53bc8409f64d4a2b33b6fa616a440fedaf3bd3810f95"},
      {"inference-profile ARN",
       converse("https://bedrock-runtime.us-east-1.amazonaws.com/model/"
                "arn:aws:bedrock:us-east-1:123456789012:inference-profile%2Fus.x-v1:0/converse"),
       key, "content-type;host;x-amz-date", "370bb4da5ad6e69eca1e52fd49d3dd46e1d8a6963521e773778dece0eca24ec2"},
  };
  // Copied by value because the table is const and signing changes the request.
  for (auto c : cases) {
    // A leftover header in another letter case. If the signer added its own without removing this
    // one, the request would carry two authorisations.
    c.request.headers.push_back({"Authorization", "Bearer stale", false});
    ASSERT_EQ(code_of(sign_bedrock_request(c.request, c.key, c.request.body, vector_time)), "ok") << c.name;
    const auto* date = header(c.request, "x-amz-date");
    const auto* authorization = header(c.request, "authorization");
    ASSERT_TRUE(date && authorization) << c.name;
    EXPECT_EQ(date->value, "20150830T123600Z");
    EXPECT_EQ(header(c.request, "Authorization"), nullptr) << "replaced, in any letter case";
    EXPECT_TRUE(authorization->sensitive);
    // Must agree with the region the signer reads from the host: us-east-1 for the list and ARN
    // rows, eu-west-2 for the two haiku rows.
    const std::string region = c.request.url.find("us-east-1") != std::string::npos ? "us-east-1" : "eu-west-2";
    EXPECT_EQ(authorization->value, "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/" + region +
                                        "/bedrock/aws4_request, SignedHeaders=" + c.signed_headers +
                                        ", Signature=" + c.signature)
        << c.name;
    // The body's hash enters the signature without being sent as a header of its own, in line with
    // the signed header lists above.
    EXPECT_EQ(header(c.request, "x-amz-content-sha256"), nullptr);
    const auto* token = header(c.request, "x-amz-security-token");
    EXPECT_EQ(token != nullptr, c.key == key_with_token) << c.name;
    if (token) {
      EXPECT_EQ(token->value, "SESSIONTOKEN123");
      EXPECT_TRUE(token->sensitive);
    }
  }
}

// The region is the one label between the service name and amazonaws.com, so
// bedrock-runtime-fips.eu-west-2.amazonaws.com gives eu-west-2. A missing or empty label, another
// suffix such as .com.cn, another service name or an IP address is refused. BEDROCK passes, so the
// service name may be in upper case.
TEST(SignBedrockRequest, TheRegionComesFromABedrockHost) {
  const struct {
    std::string host;
    std::string region;  // empty: endpointInvalid
  } cases[] = {
      {"bedrock-runtime.eu-west-2.amazonaws.com", "eu-west-2"},
      {"bedrock-runtime-fips.eu-west-2.amazonaws.com", "eu-west-2"},
      {"bedrock.eu-west-2.amazonaws.com", "eu-west-2"},
      {"BEDROCK.us-gov-west-1.amazonaws.com", "us-gov-west-1"},
      {"bedrock-runtime.amazonaws.com", ""},
      {"bedrock-runtime..amazonaws.com", ""},
      {"bedrock.amazonaws.com", ""},
      {"bedrock-runtime.cn-north-1.amazonaws.com.cn", ""},
      {"runtime.eu-west-2.amazonaws.com", ""},
      {"127.0.0.1", ""},
      {"[::1]", ""},
  };
  for (const auto& c : cases) {
    const auto region = bedrock_signing_region("https://" + c.host + "/model/m/converse");
    if (c.region.empty()) {
      ASSERT_FALSE(region) << c.host;
      EXPECT_EQ(region.error(), ai_error(error_code::endpoint_invalid)) << c.host;
      // The key is valid here, which leaves the host as the reason for the refusal.
      auto request = converse("https://" + c.host + "/x");
      EXPECT_EQ(code_of(sign_bedrock_request(request, key, request.body)), "endpointInvalid") << c.host;
      EXPECT_EQ(header(request, "authorization"), nullptr);
    } else {
      // An unexpected error turns into an empty string and fails the comparison, instead of
      // throwing as value() would.
      EXPECT_EQ(region.value_or(""), c.region) << c.host;
    }
  }
}

// The first row has both a bad key and a host that is not Bedrock; apiKeyInvalid shows that the
// key is read before the host is judged.
TEST(SignBedrockRequest, ReadsTheCredentialsFirstAndChecksEveryHeaderValue) {
  // A repeated member, text after the JSON and a blank access key id are refused, while an unknown
  // member is ignored. The array form lists id, secret and token by position, and a null or blank
  // token counts as none.
  const struct {
    std::string key;
    std::string url;
    std::string code;
  } cases[] = {
      {"not json", "https://127.0.0.1/x", "apiKeyInvalid"},
      {R"({"accessKeyId":"A","accessKeyId":"B","secretAccessKey":"S"})", std::string(haiku_url), "apiKeyInvalid"},
      {R"({"accessKeyId":"A","secretAccessKey":"S"} x)", std::string(haiku_url), "apiKeyInvalid"},
      {R"({"accessKeyId":"   ","secretAccessKey":"S"})", std::string(haiku_url), "apiKeyInvalid"},
      {R"({"accessKeyId":"A","secretAccessKey":"S","region":"x"})", std::string(haiku_url), "ok"},
      {R"(["A","S",null])", std::string(haiku_url), "ok"},
      {R"(["A","S","  "])", std::string(haiku_url), "ok"},
  };
  for (const auto& c : cases) {
    auto request = converse(c.url);
    EXPECT_EQ(code_of(sign_bedrock_request(request, c.key, request.body)), c.code) << c.key;
    if (c.code == "ok") {
      EXPECT_EQ(header(request, "x-amz-security-token"), nullptr) << c.key;
    }
  }

  // Spaces around a non-blank id are kept and reach the Credential field as they are; blankness is
  // tested without trimming the stored value.
  auto padded = converse(haiku_url);
  ASSERT_TRUE(sign_bedrock_request(padded, R"({"accessKeyId":" AKID ","secretAccessKey":"S"})", padded.body));
  EXPECT_TRUE(header(padded, "authorization")->value.starts_with("AWS4-HMAC-SHA256 Credential= AKID /"));

  // Bytes outside ASCII in any header value, even one the signer did not add, stop the signing
  // before an authorization header is written.
  auto foreign = converse(haiku_url);
  foreign.headers.push_back({"x-extra", "caf\xc3\xa9", false});
  EXPECT_EQ(code_of(sign_bedrock_request(foreign, key, foreign.body)), "authHeaderInvalid");
  EXPECT_EQ(header(foreign, "authorization"), nullptr);

  // A tab is the control character that passes; the next test uses \x01 as one that does not.
  auto tabbed = converse(haiku_url);
  tabbed.headers.push_back({"x-extra", "a\tb", false});
  EXPECT_EQ(code_of(sign_bedrock_request(tabbed, key, tabbed.body)), "ok");
}

// The first key lacks its closing brace and fails in parsing, with the secret inside the text
// being parsed. The second is complete and fails later, on the host or the header value.
TEST(SignBedrockRequest, NoErrorCarriesTheSecret) {
  const std::string sentinel = "SENTINEL-SECRET-6f1c";
  const std::string keys[] = {
      R"({"accessKeyId":"A","secretAccessKey":")" + sentinel + R"(","sessionToken":")" + sentinel + "\"",
      R"({"accessKeyId":"A","secretAccessKey":")" + sentinel + R"(","sessionToken":")" + sentinel + "\"}",
  };
  for (const auto& text : keys) {
    for (const auto& url : {std::string(haiku_url), std::string("https://127.0.0.1/")}) {
      auto request = converse(url);
      // Without this value the complete key and the haiku URL would sign successfully, and that
      // pairing would test no error.
      request.headers.push_back({"x-extra", "\x01", false});
      const auto signed_request = sign_bedrock_request(request, text, request.body);
      ASSERT_FALSE(signed_request);
      // Searches the serialised error, so a secret in any field that gets written out would be
      // found.
      EXPECT_EQ(write_ai_error_json(signed_request.error()).find(sentinel), std::string::npos);
      EXPECT_EQ(signed_request.error().detail, std::nullopt);
    }
  }
}

// One second is the resolution of x-amz-date, so it is the smallest step that must change both the
// date and the signature.
TEST(SignBedrockRequest, TwoTimesGiveTwoDates) {
  auto first = converse(haiku_url);
  auto second = converse(haiku_url);
  ASSERT_TRUE(sign_bedrock_request(first, key, first.body, vector_time));
  ASSERT_TRUE(sign_bedrock_request(second, key, second.body, vector_time + std::chrono::seconds(1)));
  EXPECT_NE(header(first, "x-amz-date")->value, header(second, "x-amz-date")->value);
  EXPECT_NE(header(first, "authorization")->value, header(second, "authorization")->value);
}

}  // namespace
}  // namespace pelmor::ai
