#pragma once
// Reads a request record the way every command reads its argument `request`, for table tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/json_record.h"

namespace pelmor::git::test {

// Decodes `request_json` as the argument `request` of `command`, the way every command reads it.
template <typename T>
support::Decoded<T> request(std::string_view request_json, std::string_view command = "a_command") {
  return support::decode_argument<T>(nlohmann::json::parse(R"({"request":)" + std::string(request_json) + "}"), command,
                                     "request");
}

// The failure's detail without the argument-error prefix, or "accepted".
template <typename T>
std::string detail(std::string_view request_json) {
  const auto read = request<T>(request_json);
  if (read) return "accepted";
  const std::string prefix = "invalid args `request` for command `a_command`: ";
  EXPECT_TRUE(read.error().starts_with(prefix)) << read.error();
  return read.error().substr(prefix.size());
}

struct RequestCase {
  std::string json;
  std::string expected;  // "accepted" or the failure's detail
};

}  // namespace pelmor::git::test
