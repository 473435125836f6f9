#include "strict_json.h"

#include <cmath>
#include <utility>
#include <vector>

#include "json_record.h"

namespace pelmor::support {
namespace {

using Json = nlohmann::json;

// Builds the document from the parser's events; a handler answering false stops the parse.
class StrictBuilder {
 public:
  explicit StrictBuilder(const StrictJsonOptions& options) : options_(options) {}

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
    if (open_.back().value->contains(name) && !keeps_last_key()) return fail(duplicate_field_text(name));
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
    Json& container = *open_.back().value;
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
    if (open_.size() == options_.max_depth) {
      return fail("nesting deeper than " + std::to_string(options_.max_depth) + " levels");
    }
    const bool on_path = open_.empty() || continues_path();
    // Only the innermost container grows, so the places of those around it stay valid.
    open_.push_back({place(std::move(container)), on_path});
    return true;
  }

  // Whether a container opened now, under the current key of the innermost object, lies on the path
  // to the object that keeps the last of equal keys.
  bool continues_path() const {
    const auto& path = options_.last_key_wins_at;
    const Open& parent = open_.back();
    return path && parent.on_path && parent.value->is_object() && open_.size() <= path->size() &&
           (*path)[open_.size() - 1] == key_;
  }

  // Whether the innermost object is the one that keeps the last of equal keys.
  bool keeps_last_key() const {
    return options_.last_key_wins_at && open_.back().on_path && open_.size() == options_.last_key_wins_at->size() + 1;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  // A container being filled, and whether the keys that lead to it from the root are the first
  // keys of the path to the object that keeps the last of equal keys.
  struct Open {
    Json* value;
    bool on_path;
  };

  const StrictJsonOptions& options_;
  Json root_;
  std::vector<Open> open_;
  std::string key_;
  std::string error_;
};

}  // namespace

std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text, const StrictJsonOptions& options) {
  StrictBuilder builder(options);
  if (!Json::sax_parse(text, &builder, Json::input_format_t::json, true, false)) {
    return std::unexpected(builder.error());
  }
  return builder.take();
}

}  // namespace pelmor::support
