#pragma once
// What reading a JSON text as T gives, as one text for table tests: the value written back as JSON,
// or the failure's text.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json_record.h"

namespace pelmor::test {

template <typename T>
std::string read_outcome(std::string_view json_text) {
  const auto read = support::read_json<T>(nlohmann::json::parse(json_text));
  if (!read) return read.error();
  return "= " + support::write_json(*read);
}

}  // namespace pelmor::test
