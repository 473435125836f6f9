#pragma once
// The file in which every running instance of the same user records itself: which loopback port it
// answers on, its control token, when it was last seen and focused, and which secondary windows it
// has open. Rewritten whole on every change, atomically, under an exclusive lock on a file beside it;
// read by anyone without the lock.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::coordinator {

// One instance's entry; times are Unix milliseconds.
struct InstanceInfo {
  std::string instance_id;  // "{pid}-{start time}", also the entry's key
  std::uint32_t pid = 0;
  std::uint16_t port = 0;                // of its control server on 127.0.0.1
  std::uint64_t last_seen = 0;           // last registration or focus; 0 in files that lack it
  std::uint64_t last_focused = 0;        // its main window last gained focus; its registration time until then
  std::uint64_t started_at = 0;          // first registration
  std::vector<std::string> sub_windows;  // labels of its open secondary windows, each once
  std::string token;                     // its control token; empty in files that lack it
};

struct InstanceRegistry {
  std::map<std::string, InstanceInfo> instances;  // by instance id
};

constexpr auto json_description(std::type_identity<InstanceInfo>) {
  using R = InstanceInfo;
  using support::field;
  // Absent reads as the default; a later field is required, so only the object form may leave it out.
  constexpr support::FieldRules absent_is_default{.read = support::ReadRule::defaulted};
  return support::record<R>("InstanceInfo", field("instance_id", &R::instance_id), field("pid", &R::pid),
                            field("port", &R::port), field("last_seen", &R::last_seen, absent_is_default),
                            field("last_focused", &R::last_focused), field("started_at", &R::started_at),
                            field("sub_windows", &R::sub_windows), field("token", &R::token, support::defaulted));
}

constexpr auto json_description(std::type_identity<InstanceRegistry>) {
  return support::record<InstanceRegistry>("InstanceRegistry",
                                           support::field("instances", &InstanceRegistry::instances));
}

// The registry as written: compact JSON, entries in ascending order of their ids.
std::string registry_text(const InstanceRegistry& registry);

// Reads the registry text. Anything wrong with it (ill-formed UTF-8 or JSON, text after the
// document, a key twice in an entry or "instances" twice, a missing key, a value of the wrong type)
// gives an empty registry: one bad entry discards them all. Of two entries under one id the later
// one is kept.
InstanceRegistry parse_registry(std::string_view text);

// The registry in the file; a missing or unreadable file reads as an empty registry. Takes no lock.
InstanceRegistry read_registry(const std::filesystem::path& registry_path);

// Replaces the file atomically with the registry; a new file is readable by its owner only. The
// error is the system's text.
std::expected<void, std::string> write_registry(const std::filesystem::path& registry_path,
                                                const InstanceRegistry& registry);

// The lock file beside the registry: its extension replaced by "lock".
std::filesystem::path registry_lock_path(const std::filesystem::path& registry_path);

// Read, change, write, holding the exclusive lock on the lock file the whole time, so that changes
// of other instances and other threads are neither lost nor mixed in. Waits for the lock as long as
// it takes. The file is written even when `change` changes nothing. Fails when the lock file cannot
// be opened or locked, or the file cannot be written.
std::expected<void, std::string> update_registry(const std::filesystem::path& registry_path,
                                                 const std::function<void(InstanceRegistry&)>& change);

}  // namespace pelmor::coordinator
