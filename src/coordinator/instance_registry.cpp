#include "coordinator/instance_registry.h"

#include "support/atomic_file.h"
#include "support/bounded_file.h"
#include "support/json_record.h"
#include "support/lock_file.h"
#include "support/strict_json.h"
#include "support/utf8_decoder.h"

namespace pelmor::coordinator {
namespace {

// Deeper than any registry of ours; the limit only bounds what a corrupt file can cost.
constexpr std::size_t max_registry_depth = 16;

}  // namespace

std::string registry_text(const InstanceRegistry& registry) { return support::write_json(registry); }

InstanceRegistry parse_registry(std::string_view text) {
  if (!support::is_valid_utf8(text)) return {};
  // Entry ids are the keys of "instances": there a later entry replaces an earlier one.
  const support::StrictJsonOptions options{.max_depth = max_registry_depth, .later_key_wins_at = {{{"instances"}}}};
  const auto document = support::parse_strict_json(text, options);
  if (!document) return {};
  auto registry = support::read_json<InstanceRegistry>(*document);
  if (!registry) return {};
  return std::move(*registry);
}

InstanceRegistry read_registry(const std::filesystem::path& registry_path) {
  // Something other than a file in its place (a folder, say) reads as no registry, as a missing file does.
  const auto text = support::read_bounded_file(registry_path, {.follow_link = true});
  if (!text) return {};
  return parse_registry(*text);
}

std::expected<void, std::string> write_registry(const std::filesystem::path& registry_path,
                                                const InstanceRegistry& registry) {
  // The tokens in it are the keys to every instance: only this user may read them, whatever mode
  // an older file had.
  return support::replace_file_atomically(registry_path, registry_text(registry), {.mode = 0600});
}

std::filesystem::path registry_lock_path(const std::filesystem::path& registry_path) {
  return std::filesystem::path(registry_path).replace_extension("lock");
}

std::expected<void, std::string> update_registry(const std::filesystem::path& registry_path,
                                                 const std::function<void(InstanceRegistry&)>& change) {
  // Each operation takes the lock anew, which also orders the threads of one process.
  const auto lock = support::lock_file(registry_lock_path(registry_path), {.mode = 0666});
  if (!lock) return std::unexpected(lock.error().message());
  InstanceRegistry registry = read_registry(registry_path);
  change(registry);
  return write_registry(registry_path, registry);
}

}  // namespace pelmor::coordinator
