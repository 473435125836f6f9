#pragma once
// The TOML side of the settings record's own codecs, for the readers and writers of the
// configuration file; settings.h declares only the JSON side, so that its users see nothing of TOML.

#include "settings/ai/ai_toml_codecs.h"
#include "support/toml_record.h"

namespace pelmor::settings {
struct UiTextScaleCodec;
}

namespace pelmor::support {

template <>
struct TomlFieldCodec<settings::UiTextScaleCodec> {
  static TomlReadResult read_toml(const toml::node& value, double& out);
  static TomlForm toml_form(double) { return TomlForm::value; }
  static toml::value<double> toml_value(double value) { return toml::value<double>(value); }
};

}  // namespace pelmor::support
