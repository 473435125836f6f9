#include "settings/config_merge.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/config_template.h"
#include "settings/settings_toml.h"
#include "settings/settings_toml_codecs.h"

namespace pelmor::settings {
namespace {

using support::TomlDocument;
using support::TomlPath;
using Result = std::expected<void, std::string>;

template <typename T>
inline constexpr bool is_map_v = false;
template <typename K, typename V, typename C, typename A>
inline constexpr bool is_map_v<std::map<K, V, C, A>> = true;

// A list written as [[sections]], one a record.
template <typename T>
inline constexpr bool is_record_list_v = false;
template <typename T, typename A>
inline constexpr bool is_record_list_v<std::vector<T, A>> = support::toml_writes_sections_v<T>;

// Calls visit(path, held, wanted) with the two values of every leaf of the written form: records
// are entered, every other value (a map and a list of records included) is one leaf. `wanted` may
// be changed through its values when it is not const.
template <typename T, typename Wanted, typename Visit>
void visit_written_fields(const TomlPath& prefix, const T& held, Wanted& wanted, const Visit& visit) {
  support::apply_rows(
      [&](const auto&... row) {
        auto one = [&](const auto& r) {
          using Member = typename std::remove_cvref_t<decltype(r)>::member_type;
          if (r.rules.write == support::WriteRule::never) return;
          TomlPath path = prefix;
          path.emplace_back(r.key);
          if constexpr (support::described_record<Member>) {
            visit_written_fields(path, held.*(r.member), wanted.*(r.member), visit);
          } else {
            visit(path, held.*(r.member), wanted.*(r.member));
          }
        };
        (one(row), ...);
      },
      support::description_of<T>.fields);
}

const SettingPaths& map_paths() {
  static const SettingPaths paths = [] {
    SettingPaths found;
    const Settings defaults;
    visit_written_fields(TomlPath{}, defaults, defaults, [&](const TomlPath& path, const auto&, const auto& value) {
      if (is_map_v<std::remove_cvref_t<decltype(value)>>) found.push_back(path);
    });
    return found;
  }();
  return paths;
}

// The maps whose header stands in the file even while they are empty: the remembered
// structured-output modes, which the AI runtime fills, are found under their own header.
const SettingPaths& maps_written_as_sections() {
  static const SettingPaths paths = {{"extensions", "ai", "structuredOutputModes"}};
  return paths;
}

// The keys of the root that are read and never written: the legacy AI fields.
const std::vector<std::string>& legacy_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> found;
    support::apply_rows(
        [&](const auto&... row) {
          auto one = [&](const auto& r) {
            if (r.rules.write == support::WriteRule::never) found.emplace_back(r.key);
          };
          (one(row), ...);
        },
        support::description_of<Settings>.fields);
    return found;
  }();
  return keys;
}

// Other names under which a root field is read (tryGithubFirst for tryPlatformFirst).
std::vector<std::pair<std::string, std::string>> root_aliases() {
  std::vector<std::pair<std::string, std::string>> found;
  support::apply_rows(
      [&](const auto&... row) {
        auto one = [&](const auto& r) {
          if (!r.rules.alias.empty()) found.emplace_back(r.key, r.rules.alias);
        };
        (one(row), ...);
      },
      support::description_of<Settings>.fields);
  return found;
}

const std::expected<TomlDocument, std::string>& template_document() {
  static const auto parsed = support::toml_document_parse(config_template());
  return parsed;
}

TomlPath child_of(TomlPath path, std::string_view key) {
  path.emplace_back(key);
  return path;
}

// Written as `key = value`, or inside such a value: what toml_document_set_value can change.
bool written_as_value(const TomlDocument& document, const TomlPath& path) {
  return std::any_of(document.statements.begin(), document.statements.end(), [&](const auto& statement) {
    return statement.kind == support::TomlStatementKind::key_value && !statement.in_array_element &&
           support::toml_path_starts_with(path, statement.path);
  });
}

bool is_listed(const SettingPaths& paths, const TomlPath& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

struct Merge {
  TomlDocument& target;
  const TomlDocument& source;     // the settings in their TOML form
  const TomlDocument& reference;  // the template
  const SettingPaths* only;
  const SettingPaths& unchanged;  // what the target holds as it is

  // Whether `path` is selected, or holds something that is.
  bool wanted(const TomlPath& path) const {
    if (is_listed(unchanged, path)) return false;
    if (only == nullptr) return true;
    return std::any_of(only->begin(), only->end(), [&](const TomlPath& selected) {
      return support::toml_path_starts_with(path, selected) || support::toml_path_starts_with(selected, path);
    });
  }

  // New sections of `path` go above those of the keys after it, so that the file keeps the
  // record's order however its tables came in.
  support::TomlSectionPlace place_of(const TomlPath& path) const {
    support::TomlSectionPlace place;
    const TomlPath parent(path.begin(), path.end() - 1);
    bool after = false;
    for (const std::string& key : support::toml_document_keys(source, parent)) {
      if (after) place.before.push_back(child_of(parent, key));
      after = after || key == path.back();
    }
    return place;
  }

  Result value(const TomlPath& path, const toml::node& wanted_value) {
    const toml::node* present = support::toml_document_find(target, path);
    if (present != nullptr && written_as_value(target, path)) {
      return support::toml_document_set_value(target, path, wanted_value);
    }
    if (present != nullptr) {
      if (auto removed = support::toml_document_remove(target, path); !removed) return removed;
    }
    return support::toml_document_insert_value(target, path, wanted_value, &reference);
  }

  Result table(const TomlPath& path) {
    const toml::node* present = support::toml_document_find(target, path);
    if (present == nullptr || !present->is_table()) {
      if (present != nullptr) {
        if (auto removed = support::toml_document_remove(target, path); !removed) return removed;
      }
      const toml::node* model = support::toml_document_find(reference, path);
      const bool has_model = model != nullptr && model->is_table() && !written_as_value(reference, path);
      if (auto inserted =
              support::toml_document_insert_table(target, path, has_model ? &reference : nullptr, place_of(path));
          !inserted) {
        return inserted;
      }
    }
    return merge(path);
  }

  // An empty map is written inline, beside the keys of its table, rather than as an empty section
  // at the end of the file; the few maps that the file shows as sections even when empty keep or
  // get their header.
  Result map(const TomlPath& path, const toml::table& entries) {
    if (!entries.empty()) return support::toml_document_replace_map(target, path, source, place_of(path));
    const toml::node* present = support::toml_document_find(target, path);
    const bool as_section = is_listed(maps_written_as_sections(), path);
    if (present != nullptr && present->is_table() && !written_as_value(target, path) && as_section) {
      return support::toml_document_replace_map(target, path, source, place_of(path));
    }
    if (present != nullptr && present->is_table() && present->as_table()->empty() && !as_section) return {};
    if (present != nullptr) {
      if (auto removed = support::toml_document_remove(target, path); !removed) return removed;
    }
    if (as_section) return support::toml_document_insert_table(target, path, nullptr, place_of(path));
    return support::toml_document_insert_value(target, path, toml::table{}, &reference);
  }

  Result merge(const TomlPath& at) {
    for (const std::string& key : support::toml_document_keys(source, at)) {
      const TomlPath path = child_of(at, key);
      if (!wanted(path)) continue;
      const toml::node& entry = *support::toml_document_find(source, path);
      Result done;
      if (is_listed(map_paths(), path)) {
        done = map(path, *entry.as_table());
      } else if (entry.is_table()) {
        done = table(path);
      } else if (entry.is_array_of_tables()) {
        done = support::toml_document_replace_array_of_tables(target, path, source, place_of(path));
      } else {
        done = value(path, entry);
      }
      if (!done) return done;
    }
    return {};
  }
};

// When the one field to write is a list of records that the document holds as [[sections]] (the
// usage history, as an AI run appends to it), writes just that list in place of its sections: one
// render and one parse of the result, where merging would render all the settings and parse them
// before the result. The text is the same. Whether it was done; a document it was not done to is
// unchanged.
bool replaced_sections_alone(TomlDocument& document, const Settings& held, const Settings& settings,
                             const SettingPaths& unchanged) {
  std::size_t to_write = 0;
  visit_written_fields(TomlPath{}, held, settings, [&](const TomlPath& path, const auto&, const auto&) {
    if (!is_listed(unchanged, path)) ++to_write;
  });
  if (to_write != 1) return false;
  bool done = false;
  visit_written_fields(TomlPath{}, held, settings, [&](const TomlPath& path, const auto&, const auto& value) {
    using Value = std::remove_cvref_t<decltype(value)>;
    if constexpr (is_record_list_v<Value>) {
      if (is_listed(unchanged, path) || value.empty()) return;
      support::TomlWriter writer;
      support::TomlCodec<Value>::write_toml(writer, path, value);
      const auto sections = writer.take();
      if (!sections) return;
      done = support::toml_document_replace_sections(document, path, *sections, [&](const toml::node& written) {
               Value read{};
               return support::TomlCodec<Value>::read_toml(written, read).has_value() && read == value;
             }).has_value();
    }
  });
  return done;
}

}  // namespace

Result apply_settings_to_doc(TomlDocument& document, const Settings& settings, const SettingPaths* only) {
  const auto& reference = template_document();
  if (!reference) return std::unexpected("Failed to parse template: " + reference.error());

  // What the file already holds with the same value needs no edit, and is not even rendered: a long
  // usage history would otherwise be written out and parsed again on every save.
  Settings to_render = settings;
  SettingPaths unchanged;
  Settings held;
  if (support::TomlCodec<Settings>::read_toml(document.values, held)) {
    visit_written_fields(TomlPath{}, held, to_render, [&](const TomlPath& path, const auto& in_file, auto& value) {
      if (!(in_file == value) || support::toml_document_find(document, path) == nullptr) return;
      unchanged.push_back(path);
      value = std::remove_cvref_t<decltype(value)>{};
    });
  }

  // A field kept under its other name would be read twice once its own key is added.
  for (const auto& [key, alias] : root_aliases()) {
    if (only != nullptr && !is_listed(*only, TomlPath{key})) continue;
    if (auto removed = support::toml_document_remove(document, TomlPath{alias}); !removed) return removed;
  }
  if (!(only == nullptr && replaced_sections_alone(document, held, settings, unchanged))) {
    const auto rendered = settings_write_toml(to_render);
    if (!rendered) return std::unexpected("cannot write the settings: " + rendered.error());
    const auto source = support::toml_document_parse(*rendered);
    if (!source) return std::unexpected("cannot read the settings back: " + source.error());
    Merge merge{document, *source, *reference, only, unchanged};
    if (auto merged = merge.merge({}); !merged) return merged;
  }
  if (only != nullptr) return {};
  for (const std::string& key : legacy_keys()) {
    if (auto removed = support::toml_document_remove(document, TomlPath{key}); !removed) return removed;
  }
  return {};
}

SettingPaths changed_setting_paths(const Settings& before, const Settings& after) {
  SettingPaths changed;
  visit_written_fields(TomlPath{}, before, after, [&](const TomlPath& path, const auto& held, const auto& value) {
    if (!(held == value)) changed.push_back(path);
  });
  return changed;
}

}  // namespace pelmor::settings
