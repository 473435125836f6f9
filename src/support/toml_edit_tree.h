#pragma once
// Paths into toml++ value trees, and the comparison that decides whether an edited text reads back
// to what was meant.

#include <toml++/toml.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmor::support {

// Keys from the root table down, decoded: {"extensions", "ai", "enabled"}. A path never steps
// into an array, so the elements of an array of tables are reached only through the array.
using TomlPath = std::vector<std::string>;

// Whether `path` is `prefix` or lies below it.
bool toml_path_starts_with(const TomlPath& path, const TomlPath& prefix);

// The node at `path` (`root` itself for an empty path), or null when there is none or the path
// would have to pass through something other than a table.
const toml::node* toml_tree_find(const toml::table& root, const TomlPath& path);

// Whether every proper prefix of `path` is a table or missing: what an edit at `path` needs.
bool toml_tree_reachable(const toml::table& root, const TomlPath& path);

// Puts a copy of `value` at `path`, creating missing tables on the way. `path` must be reachable
// and not empty.
void toml_tree_set(toml::table& root, const TomlPath& path, const toml::node& value);

// Removes what is at `path`, if anything.
void toml_tree_erase(toml::table& root, const TomlPath& path);

// Deep equality of values as a reader sees them: same types and values, keys in any order; floats
// are equal when bit-for-bit the same number or both NaN; how a value was written (hexadecimal,
// inline table or section) does not count.
bool toml_values_equal(const toml::node& left, const toml::node& right);

// The first path, below `prefix`, where the two trees differ; none when they are equal.
std::optional<TomlPath> toml_tree_difference(const toml::node& left, const toml::node& right,
                                             const TomlPath& prefix = {});

}  // namespace pelmor::support
