/*
 * Finds, sets, erases and compares nodes of toml++ trees. The path functions start at the root
 * table and look up one key per step; most stop at a key that is missing or holds no table, but
 * toml_tree_set creates what is missing and relies on toml_tree_reachable being true for its path.
 * toml_tree_difference takes its verdict from toml_values_equal and recurses only to locate the
 * place.
 */
#include "toml_edit_tree.h"

#include <algorithm>
#include <cmath>

namespace pelmor::support {

namespace {

// Plain == would make NaN differ from itself and 0.0 equal -0.0. Here two NaNs match and the two
// zeros do not.
bool floats_equal(double left, double right) {
  if (std::isnan(left) || std::isnan(right)) return std::isnan(left) && std::isnan(right);
  return left == right && std::signbit(left) == std::signbit(right);
}

// as<T>() is null for a node of another type, so both nodes must be known to hold a T;
// toml_values_equal compares the types first.
template <typename T>
bool same_value(const toml::node& left, const toml::node& right) {
  return *left.as<T>() == *right.as<T>();
}

}  // namespace

bool toml_path_starts_with(const TomlPath& path, const TomlPath& prefix) {
  // The size test keeps std::equal from reading past the end of a shorter path. Whole keys are
  // compared, so {"ab"} does not start with {"a"}.
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

const toml::node* toml_tree_find(const toml::table& root, const TomlPath& path) {
  const toml::node* node = &root;
  for (const std::string& key : path) {
    const toml::table* table = node->as_table();
    if (table == nullptr) return nullptr;
    node = table->get(key);
    if (node == nullptr) return nullptr;
  }
  return node;
}

bool toml_tree_reachable(const toml::table& root, const TomlPath& path) {
  const toml::table* table = &root;
  // The last key is not looked at: with a = 1, {"a"} is reachable because its value can be
  // replaced, but {"a", "b"} is not. Writing i + 1 < size() keeps an empty path from wrapping
  // below zero.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const toml::node* node = table->get(path[i]);
    if (node == nullptr) return true;
    table = node->as_table();
    if (table == nullptr) return false;
  }
  return true;
}

void toml_tree_set(toml::table& root, const TomlPath& path, const toml::node& value) {
  toml::table* table = &root;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    toml::node* node = table->get(path[i]);
    if (node == nullptr) node = &table->insert_or_assign(path[i], toml::table{}).first->second;
    table = node->as_table();
  }
  // visit passes the value as its concrete type, and the const reference makes this a copy. What
  // stood at the last key is replaced whole, not merged.
  value.visit([&](const auto& concrete) { table->insert_or_assign(path.back(), concrete); });
}

void toml_tree_erase(toml::table& root, const TomlPath& path) {
  if (path.empty()) return;
  toml::table* table = &root;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    toml::node* node = table->get(path[i]);
    table = node == nullptr ? nullptr : node->as_table();
    if (table == nullptr) return;
  }
  // Only the last key goes: erasing {"a", "b"} leaves a in place, even as an empty table.
  table->erase(path.back());
}

bool toml_values_equal(const toml::node& left, const toml::node& right) {
  if (left.type() != right.type()) return false;
  switch (left.type()) {
    case toml::node_type::table: {
      const toml::table& a = *left.as_table();
      const toml::table& b = *right.as_table();
      // With equal sizes, finding each key of a in b proves the key sets are the same, so b need
      // not be walked.
      if (a.size() != b.size()) return false;
      for (const auto& [key, value] : a) {
        const toml::node* other = b.get(key.str());
        if (other == nullptr || !toml_values_equal(value, *other)) return false;
      }
      return true;
    }
    case toml::node_type::array: {
      const toml::array& a = *left.as_array();
      const toml::array& b = *right.as_array();
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!toml_values_equal(a[i], b[i])) return false;
      }
      return true;
    }
    case toml::node_type::floating_point:
      return floats_equal(left.as_floating_point()->get(), right.as_floating_point()->get());
    case toml::node_type::string:
      return same_value<std::string>(left, right);
    case toml::node_type::integer:
      return same_value<int64_t>(left, right);
    case toml::node_type::boolean:
      return same_value<bool>(left, right);
    case toml::node_type::date:
      return same_value<toml::date>(left, right);
    case toml::node_type::time:
      return same_value<toml::time>(left, right);
    case toml::node_type::date_time:
      return same_value<toml::date_time>(left, right);
    case toml::node_type::none:
      return true;
  }
  return false;
}

std::optional<TomlPath> toml_tree_difference(const toml::node& left, const toml::node& right, const TomlPath& prefix) {
  if (toml_values_equal(left, right)) return std::nullopt;
  const toml::table* a = left.as_table();
  const toml::table* b = right.as_table();
  // Unless both sides are tables the path ends here, so arrays that differ in one element are
  // reported as a whole.
  if (a == nullptr || b == nullptr) return prefix;
  auto below = [&prefix](std::string_view key) {
    TomlPath path = prefix;
    path.emplace_back(key);
    return path;
  };
  for (const auto& [key, value] : *a) {
    const toml::node* other = b->get(key.str());
    if (other == nullptr) return below(key.str());
    if (auto found = toml_tree_difference(value, *other, below(key.str()))) return found;
  }
  // Reached only when each key of left has an equal value in right, so the difference must be a
  // key that right has in addition. Left's keys therefore come first: {b = 1} against {a = 0, b =
  // 2} reports b, not a.
  for (const auto& [key, value] : *b) {
    if (a->get(key.str()) == nullptr) return below(key.str());
  }
  return prefix;
}

}  // namespace pelmor::support
