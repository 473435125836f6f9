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
  bool string(Json::string_t& value) {
    if (value.size() > options_.max_text_bytes) return fail(too_long_text());
    return add(Json(std::move(value)));
  }
  bool binary(Json::binary_t&) { return fail("binary values are not JSON text"); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& name) {
    if (name.size() > options_.max_text_bytes) return fail(too_long_text());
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
  std::string too_long_text() const {
    return "a text longer than " + std::to_string(options_.max_text_bytes) + " bytes";
  }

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
    std::vector<std::size_t> paths = open_.empty() ? every_path() : paths_continued();
    // Only the innermost container grows, so the places of those around it stay valid.
    open_.push_back({place(std::move(container)), std::move(paths)});
    return true;
  }

  std::vector<std::size_t> every_path() const {
    std::vector<std::size_t> all(options_.later_key_wins_at.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
  }

  // The paths that lead on to a container opened now in the innermost one: under its current key
  // when it is an object, as an element when it is an array.
  std::vector<std::size_t> paths_continued() const {
    const Open& parent = open_.back();
    const std::size_t step = open_.size() - 1;  // the parent is reached in this many steps
    std::vector<std::size_t> continued;
    for (const std::size_t index : parent.paths) {
      const JsonPath& path = options_.later_key_wins_at[index];
      if (step >= path.size()) continue;
      const JsonStep& next = path[step];
      const bool follows = parent.value->is_array() ? next.any_element : !next.any_element && next.key == key_;
      if (follows) continued.push_back(index);
    }
    return continued;
  }

  // Whether the innermost object is one whose later keys replace earlier ones.
  bool keeps_last_key() const {
    const Open& innermost = open_.back();
    const std::size_t steps = open_.size() - 1;
    for (const std::size_t index : innermost.paths) {
      if (options_.later_key_wins_at[index].size() == steps) return true;
    }
    return false;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  // A container being filled, and the paths of the options whose first steps lead to it.
  struct Open {
    Json* value;
    std::vector<std::size_t> paths;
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
