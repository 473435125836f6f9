/*
 * Builds a JSON document from parser events and stops at the first one that breaks a rule.
 * parse_strict_json runs sax_parse over a StrictBuilder, which puts a container into its parent on
 * opening and then fills it there, with open_ as the path from the root to the innermost one. A
 * handler that refuses leaves its reason in error_, which becomes the failure; otherwise take
 * hands over the root.
 */
#include "git/settings/strict_json.h"

#include <cmath>
#include <utility>
#include <vector>

namespace pelmor::git {
namespace {

using Json = nlohmann::json;

// Builds the document from the parser's events; a handler answering false stops the parse.
class StrictBuilder {
 public:
  explicit StrictBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    if (!std::isfinite(value)) return fail("number out of range: " + text);
    return add(Json(value));
  }
  bool string(Json::string_t& value) { return add(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return fail("binary values are not JSON text"); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& name) {
    // Checked before the value arrives, since placing it would overwrite the first:
    // `{"a":1,"a":2}` stops at the second key.
    if (open_.back()->contains(name)) return fail("duplicate field `" + name + "`");
    // One name is enough for all depths: the container is placed under it on opening, before an
    // inner key replaces it.
    key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    return fail(error.what());
  }

  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  bool fail(std::string text) {
    error_ = std::move(text);
    return false;
  }

  // Puts the value where the innermost open container wants it; gives its place there.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    return &(container[key_] = std::move(value));
  }

  bool add(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    // With a limit of 2, `[[1]]` passes, and a third bracket finds two containers open and fails.
    // Plain values do not count.
    if (open_.size() == max_depth_) return fail("nesting deeper than " + std::to_string(max_depth_) + " levels");
    // Only the innermost container grows, so the places of those around it stay valid.
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  Json root_;
  // Points into root_, so the builder must not be copied or moved during a parse.
  std::vector<Json*> open_;
  std::string key_;
  std::string error_;
};

}  // namespace

std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text, std::size_t max_depth) {
  StrictBuilder builder(max_depth);
  // `true` refuses text after the value, `false` refuses comments.
  if (!Json::sax_parse(text, &builder, Json::input_format_t::json, true, false)) {
    return std::unexpected(builder.error());
  }
  return builder.take();
}

}  // namespace pelmor::git
