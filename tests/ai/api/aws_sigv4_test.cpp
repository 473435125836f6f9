/*
 * Compares the SigV4 signer with an independent one, a Python script run as a separate process. A
 * compact table of request shapes is expanded into owned strings; each shape is signed here and
 * also appended to a JSON array with the same inputs. The script receives the whole array on
 * standard input in a single run and answers with one object of headers per request. Results are
 * matched by index, so both lists must keep the order of the table.
 */
#include "ai/api/aws_sigv4.h"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process_runner.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;

// The owned form of a table row, with placeholders filled in and unused header slots gone.
struct Shape {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string service;
  std::string region;
  std::optional<std::string> token;
};

// A row of the table below; `{unreserved}` in a URL stands for every unreserved character. Plain
// character pointers keep the table cheap to compile, where a brace list of strings is not.
struct ShapeRow {
  const char* method;
  const char* url;
  // Unused slots are value-initialised to null pointers, and the null name marks them as empty. A
  // row with more than three headers needs a larger array.
  std::array<std::pair<const char*, const char*>, 3> headers{};
  const char* body = "";
  const char* service = "service";
  const char* region = "us-east-1";
  // Null means that no session token is sent.
  const char* token = nullptr;
};

// The request shapes of the published SigV4 suite, and those Bedrock requests take.
constexpr ShapeRow shape_rows[] = {
    {"GET", "https://example.amazonaws.com/"},
    {"GET", "https://example.amazonaws.com"},
    {"GET", "https://example.amazonaws.com/?Param2=value2&Param1=value1"},
    {"GET", "https://example.amazonaws.com/?Param1=value2&Param1=Value1"},
    {"GET", "https://example.amazonaws.com/?Param1=Value1&param1=value1&Param1"},
    {"GET", "https://example.amazonaws.com/?{unreserved}={unreserved}"},
    {"GET", "https://example.amazonaws.com/?%E1%88%B4=bar"},
    {"GET", "https://example.amazonaws.com/{unreserved}"},
    {"GET", "https://example.amazonaws.com/%E1%88%B4"},
    {"GET", "https://example.amazonaws.com/example1/example2/../.."},
    {"GET", "https://example.amazonaws.com/example1/./example2/"},
    {"GET", "https://example.amazonaws.com//example//"},
    {"GET", "https://example.amazonaws.com:8443/x"},
    {"GET", "https://example.amazonaws.com/", {{{"my-header1", "value2"}, {"my-header1", "value1"}}}},
    {"GET", "https://example.amazonaws.com/", {{{"my-header1", "  value1  a   b \t c  "}, {"my-header2", ""}}}},
    {"POST",
     "https://example.amazonaws.com/",
     {{{"content-type", "application/x-www-form-urlencoded"}, {"user-agent", "u"}, {"x-amzn-trace-id", "t"}}},
     "Param1=value1"},
    {"POST",
     "https://bedrock-runtime.eu-west-2.amazonaws.com/model/a.b-v1%3A0/converse",
     {{{"content-type", "application/json"}, {"x-custom", "v"}}},
     R"({"messages":[]})",
     "bedrock",
     "eu-west-2",
     "TOKEN"},
};

std::vector<Shape> shapes() {
  const std::string placeholder = "{unreserved}";
  const std::string unreserved = "-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::vector<Shape> shapes;
  for (const ShapeRow& row : shape_rows) {
    Shape shape{row.method, row.url, {}, row.body, row.service, row.region, std::nullopt};
    // A URL may hold the placeholder more than once, as the query row does for name and value.
    // After each replacement the search resumes behind the inserted text, so that text is not
    // scanned again.
    for (auto at = shape.url.find(placeholder); at != std::string::npos; at = shape.url.find(placeholder, at)) {
      shape.url.replace(at, placeholder.size(), unreserved);
      at += unreserved.size();
    }
    for (const auto& [name, value] : row.headers) {
      // The name decides, not the value: a header with an empty value, such as my-header2, is part
      // of the test and must stay.
      if (name != nullptr) shape.headers.emplace_back(name, value);
    }
    if (row.token != nullptr) shape.token = row.token;
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

TEST(AwsSigV4, AgreesWithTheReferenceSigner) {
  const IamCredentials base{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::nullopt};
  // SigV4 signs the time along with the request, so both signers get this fixed one; two readings
  // of a clock could give different signatures.
  const std::time_t at = 1'440'938'160;
  json input = json::array();
  std::vector<std::vector<SigV4Header>> ours;
  for (const auto& shape : shapes()) {
    IamCredentials credentials = base;
    credentials.session_token = shape.token;
    // The result holds just the headers that signing adds, not the ones the request came with.
    const auto added =
        sigv4_sign({shape.method, shape.url, shape.headers, shape.body}, credentials, shape.service, shape.region, at);
    ASSERT_TRUE(added) << shape.url << " " << added.error();
    ours.push_back(*added);
    // Appended in step with `ours`, because the answers are matched by position. The credentials
    // are the copy with this shape's token, and a missing token is passed as null.
    input.push_back({{"method", shape.method},
                     {"url", shape.url},
                     {"headers", shape.headers},
                     {"body", shape.body},
                     {"service", shape.service},
                     {"region", shape.region},
                     {"time", at},
                     {"accessKeyId", credentials.access_key_id},
                     {"secretAccessKey", credentials.secret_access_key},
                     {"sessionToken", shape.token ? json(*shape.token) : json(nullptr)}});
  }
  // Debian's own interpreter, which the packaged botocore serves: a `python3` earlier on the path may
  // be another installation without it.
  const auto oracle =
      support::run_process({.argv = {"/usr/bin/python3", PELMOR_SIGV4_ORACLE}, .stdin_bytes = input.dump()});
  // First whether the process ran at all, then whether it exited well; in the second case its
  // error output says why.
  ASSERT_TRUE(oracle) << oracle.error().message;
  ASSERT_TRUE(oracle->succeeded()) << oracle->stderr_text();
  const json theirs = json::parse(oracle->stdout_bytes);
  // Must hold before the loop, which indexes both lists by the same number.
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    for (const auto& header : ours[i]) {
      // `at` throws when the script did not return a header of that name, which fails the test as
      // well.
      EXPECT_EQ(theirs[i].at(header.name), header.value) << input[i]["url"] << " " << header.name;
    }
    // The loop above walks our headers alone and would miss one we left out, so the count is
    // checked too: two, or three with a session token. `theirs` is const, where [] requires the
    // key to exist, so the script has to write a null token rather than omit it.
    EXPECT_EQ(ours[i].size(), theirs[i]["x-amz-security-token"].is_null() ? 2u : 3u) << input[i]["url"];
  }
}

}  // namespace
}  // namespace pelmor::ai
