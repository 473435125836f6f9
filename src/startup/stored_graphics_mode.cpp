/*
 * Finds the stored graphics mode by choosing one of two configuration files and reading a single
 * key from it. The JSON reader turns each failure, from opening the file to the type of the value,
 * into an empty result.
 */
#include "startup/stored_graphics_mode.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include "settings/config_file.h"
#include "support/ascii_characters.h"

namespace pelmor::startup {
namespace {

constexpr std::string_view key = "linuxGraphicsMode";

std::optional<std::string> file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

std::optional<std::string> read_linux_graphics_mode_from_json(const std::filesystem::path& file) {
  auto text = file_text(file);
  if (!text) return std::nullopt;
  // With exceptions switched off, malformed text, an empty file included, yields a discarded
  // value; that is no object, so the next test covers it together with arrays and plain values.
  const auto document = nlohmann::json::parse(*text, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  const auto found = document.find(key);
  if (found == document.end() || !found->is_string()) return std::nullopt;
  return support::ascii_lowered(found->get_ref<const std::string&>());
}

std::optional<std::string> stored_graphics_mode(const std::filesystem::path& config_folder) {
  std::error_code error;
  const auto toml_file = config_folder / "config.toml";
  // The error code keeps exists from throwing; when the check itself fails it gives false, and the
  // JSON file is tried.
  if (std::filesystem::exists(toml_file, error)) return settings::read_linux_graphics_mode_from_toml(toml_file);
  return read_linux_graphics_mode_from_json(config_folder / "config.json");
}

}  // namespace pelmor::startup
