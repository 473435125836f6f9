/*
 * Corrects single setting values and reads the text scale, which may be a number or a text. The
 * JSON and the TOML reader differ only in how they get at the value: both start from 1.0, share
 * the text parser and finish in normalise_ui_text_scale, so they accept the same scales.
 */
#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "settings/settings_toml_codecs.h"
#include "support/white_space.h"

namespace pelmor::settings {
namespace {

constexpr std::array<double, 5> offered_text_scales = {0.9, 1.0, 1.1, 1.2, 1.3};

// A decimal number taking the whole trimmed text, or 1.0.
double text_scale_from_text(std::string_view text) {
  text = support::trim_white_space(text);
  // from_chars takes no leading plus, so "+1.2" loses it and reads as 1.2; "+-1" keeps it and
  // gives 1.0.
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  double number = 1.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Text left over fails too: "1.1x" stops at the x and gives 1.0.
  if (error != std::errc() || end != text.data() + text.size()) return 1.0;
  return number;
}

}  // namespace

double normalise_ui_text_scale(double scale) {
  // Compared exactly: a scale in the file either is one of those offered or is not.
  const auto offered = std::find(offered_text_scales.begin(), offered_text_scales.end(), scale);
  return offered != offered_text_scales.end() ? scale : 1.0;
}

std::uint32_t normalise_error_toast_clear_delay_ms(std::uint32_t delay_ms) {
  return std::max<std::uint32_t>(delay_ms, 1000);
}

// No rounding to a neighbour: 15 gives 0, not 10. The record's description does not name this
// function, unlike the toast delay's.
std::uint32_t normalise_auto_fetch_interval_minutes(std::uint32_t minutes) {
  constexpr std::array<std::uint32_t, 5> offered = {0, 5, 10, 30, 60};
  return std::find(offered.begin(), offered.end(), minutes) == offered.end() ? 0 : minutes;
}

support::ReadResult UiTextScaleCodec::read(const nlohmann::json& value, double& out) {
  double scale = 1.0;
  // Neither test matches a boolean, null, array or object, which leaves 1.0.
  if (value.is_number()) scale = value.get<double>();
  if (value.is_string()) scale = text_scale_from_text(value.get_ref<const std::string&>());
  out = normalise_ui_text_scale(scale);
  return {};
}

}  // namespace pelmor::settings

namespace pelmor::support {

TomlReadResult TomlFieldCodec<settings::UiTextScaleCodec>::read_toml(const toml::node& value, double& out) {
  double scale = 1.0;
  if (const auto* number = value.as_floating_point()) scale = number->get();
  if (const auto* integer = value.as_integer()) scale = static_cast<double>(integer->get());
  if (const auto* text = value.as_string()) scale = settings::text_scale_from_text(text->get());
  out = settings::normalise_ui_text_scale(scale);
  return {};
}

// The one instantiation behind the extern template declaration in settings.h; without it, callers
// would not link.
template std::string write_json(const settings::Settings&);
}  // namespace pelmor::support
