#pragma once
// A theme: named text tokens (fonts, colours, shadows) that the pages turn into CSS custom
// properties and the windows into their background colour. Read from TOML only, a theme file or
// a built-in text; every value is kept exactly as written, and only structure is checked here
// (theme_values.h checks the values).
//
// A group may be written as a table or, positionally, as an array of its values in declaration
// order: a short array takes the defaults of the trailing fields that have one, a long one has
// its surplus ignored.

#include <string>
#include <string_view>
#include <type_traits>

#include "support/json_record.h"

namespace pelmor::window {

// "default" stands for the embedded fonts and the weights 400, 500, 600 and 700.
struct FontTokens {
  std::string ui_family = "default";
  std::string mono_family = "default";
  std::string regular_weight = "default";
  std::string medium_weight = "default";
  std::string semibold_weight = "default";
  std::string bold_weight = "default";
};

inline constexpr std::string_view default_row_alternate = "rgba(255, 255, 255, 0.03)";
inline constexpr std::string_view default_row_alternate_strong = "rgba(255, 255, 255, 0.06)";

struct BackgroundTokens {
  std::string base;  // also the source of the native window colour
  std::string surface;
  std::string elevated;
  std::string hover;
  std::string subtle;
  std::string row_alternate{default_row_alternate};
  std::string row_alternate_strong{default_row_alternate_strong};
};

struct BorderTokens {
  std::string default_colour;
  std::string subtle;
};

struct TextTokens {
  std::string primary;
  std::string secondary_strong;
  std::string secondary;
  std::string muted;
  std::string on_accent;
};

struct AccentTokens {
  std::string default_colour;
  std::string hover;
  std::string dim;
  std::string selection_bg;
  std::string selection_border;
  std::string focus_ring;
};

struct SemanticTokens {
  std::string green;
  std::string green_dim;
  std::string red;
  std::string red_dim;
  std::string yellow;
};

// Added and removed lines of a diff.
struct DiffTokens {
  std::string add_bg;
  std::string add_text;
  std::string add_border;
  std::string del_bg;
  std::string del_text;
  std::string del_border;
};

// CSS box-shadow values.
struct ShadowTokens {
  std::string popover;
  std::string dialog;
};

struct ThemeDefinition {
  std::string name;
  std::string mode;  // the appearance it is made for: "light" or "dark" in a valid theme file
  FontTokens font;   // a missing group reads as all "default"
  BackgroundTokens background;
  BorderTokens border;
  TextTokens text;
  AccentTokens accent;
  SemanticTokens semantic;
  DiffTokens diff;
  ShadowTokens shadow;
};

struct ThemeBundle {
  ThemeDefinition light;
  ThemeDefinition dark;
};

// A group's own codec, for its TOML reader (theme_records.cpp): the record codec's table or array,
// or a date-time (which holds no key of the group, so its first required key is reported missing).
// JSON goes through the record codec unchanged.
template <typename Group>
struct ThemeGroupCodec {
  static support::ReadResult read(const nlohmann::json& value, Group& out) {
    return support::JsonCodec<Group>::read(value, out);
  }
  static void write(support::JsonWriter& writer, const Group& value) {
    support::JsonCodec<Group>::write(writer, value);
  }
  static std::size_t size_hint(const Group& value) { return support::JsonCodec<Group>::size_hint(value); }
};

constexpr auto json_description(std::type_identity<FontTokens>) {
  using R = FontTokens;
  using support::field;
  return support::record<R>("FontTokens", field("uiFamily", &R::ui_family), field("monoFamily", &R::mono_family),
                            field("regularWeight", &R::regular_weight), field("mediumWeight", &R::medium_weight),
                            field("semiboldWeight", &R::semibold_weight), field("boldWeight", &R::bold_weight));
}

constexpr auto json_description(std::type_identity<BackgroundTokens>) {
  using R = BackgroundTokens;
  using support::field;
  return support::record<R>("BackgroundTokens", field("base", &R::base), field("surface", &R::surface),
                            field("elevated", &R::elevated), field("hover", &R::hover), field("subtle", &R::subtle),
                            field("rowAlternate", &R::row_alternate, support::defaulted),
                            field("rowAlternateStrong", &R::row_alternate_strong, support::defaulted));
}

constexpr auto json_description(std::type_identity<BorderTokens>) {
  using R = BorderTokens;
  using support::field;
  return support::record<R>("BorderTokens", field("default", &R::default_colour), field("subtle", &R::subtle));
}

constexpr auto json_description(std::type_identity<TextTokens>) {
  using R = TextTokens;
  using support::field;
  return support::record<R>("TextTokens", field("primary", &R::primary), field("secondaryStrong", &R::secondary_strong),
                            field("secondary", &R::secondary), field("muted", &R::muted),
                            field("onAccent", &R::on_accent));
}

constexpr auto json_description(std::type_identity<AccentTokens>) {
  using R = AccentTokens;
  using support::field;
  return support::record<R>("AccentTokens", field("default", &R::default_colour), field("hover", &R::hover),
                            field("dim", &R::dim), field("selectionBg", &R::selection_bg),
                            field("selectionBorder", &R::selection_border), field("focusRing", &R::focus_ring));
}

constexpr auto json_description(std::type_identity<SemanticTokens>) {
  using R = SemanticTokens;
  using support::field;
  return support::record<R>("SemanticTokens", field("green", &R::green), field("greenDim", &R::green_dim),
                            field("red", &R::red), field("redDim", &R::red_dim), field("yellow", &R::yellow));
}

constexpr auto json_description(std::type_identity<DiffTokens>) {
  using R = DiffTokens;
  using support::field;
  return support::record<R>("DiffTokens", field("addBg", &R::add_bg), field("addText", &R::add_text),
                            field("addBorder", &R::add_border), field("delBg", &R::del_bg),
                            field("delText", &R::del_text), field("delBorder", &R::del_border));
}

constexpr auto json_description(std::type_identity<ShadowTokens>) {
  using R = ShadowTokens;
  using support::field;
  return support::record<R>("ShadowTokens", field("popover", &R::popover), field("dialog", &R::dialog));
}

constexpr auto json_description(std::type_identity<ThemeDefinition>) {
  using R = ThemeDefinition;
  using support::field;
  return support::record<R>(
      "ThemeDefinition", field("name", &R::name), field("mode", &R::mode),
      field<ThemeGroupCodec<FontTokens>>("font", &R::font, {.read = support::ReadRule::defaulted}),
      field<ThemeGroupCodec<BackgroundTokens>>("background", &R::background),
      field<ThemeGroupCodec<BorderTokens>>("border", &R::border), field<ThemeGroupCodec<TextTokens>>("text", &R::text),
      field<ThemeGroupCodec<AccentTokens>>("accent", &R::accent),
      field<ThemeGroupCodec<SemanticTokens>>("semantic", &R::semantic),
      field<ThemeGroupCodec<DiffTokens>>("diff", &R::diff), field<ThemeGroupCodec<ShadowTokens>>("shadow", &R::shadow));
}

// Reads a theme document; the error names the fault and where it is.
support::Decoded<ThemeDefinition> read_theme_definition(std::string_view toml_text);

}  // namespace pelmor::window
