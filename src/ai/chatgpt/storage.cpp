/*
 * Keeps the ChatGPT accounts of one folder: a JSON registry, a sealed token file per account, and
 * a sealing key held in the keyring. Saving tokens gets or makes the key, seals the JSON under a
 * fresh nonce and replaces the file; loading takes the same steps backwards, so both sides must
 * agree on layout and associated data. A missing file reads as empty, while one that cannot be
 * read, opened or parsed is an error. Call lock() first: it also creates the folder, without which
 * no first key can be made.
 */
#include "ai/chatgpt/storage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "ai/api/keyring_ai_credential_store.h"
#include "ai/api/keyring_entry.h"
#include "support/atomic_file.h"
#include "support/bounded_file.h"
#include "support/crypto.h"
#include "support/lock_file.h"
#include "support/utf8_decoder.h"

namespace pelmor::ai::chatgpt {
namespace {

namespace fs = std::filesystem;

using Failure = std::unexpected<AiError>;

constexpr std::string_view registry_file = "chatgpt-accounts.json";
constexpr std::string_view lock_file = "chatgpt.lock";
constexpr std::size_t registry_limit = std::size_t{1024} * 1024;
constexpr std::size_t token_file_limit = std::size_t{64} * 1024;

Failure unavailable() { return Failure(ai_error(error_code::credential_store_unavailable)); }
Failure storage_failed() { return Failure(ai_error(error_code::chat_gpt_storage_failed)); }

// The id is the one part of a file name that callers give: letters, digits and "-" only, so that
// it can name no other file.
bool is_valid_account_id(std::string_view id) {
  if (id.empty()) return false;
  for (const char c : id) {
    // ASCII ranges are spelled out, so the locale has no say. "a-1" passes; "a/b", ".." and
    // "a.bin" fail.
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
  }
  return true;
}

// The id "a-1" becomes "chatgpt-a-1.bin". holds_token_files() knows token files by the ".bin"
// ending alone, so change both together.
std::string token_file(std::string_view account_id) { return "chatgpt-" + std::string(account_id) + ".bin"; }

bool does_not_exist(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

// Whether the folder holds a token file, which a new key could not open.
std::expected<bool, AiError> holds_token_files(const fs::path& directory) {
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  if (error) return unavailable();
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (entries->path().extension() == ".bin") return true;
  }
  // A listing that broke off may have missed one.
  if (error) return unavailable();
  return false;
}

}  // namespace

Storage::Storage(fs::path directory, StorageFaults faults)
    : directory_(std::move(directory)), faults_(std::move(faults)) {}

std::expected<support::HeldLock, AiError> Storage::lock() const {
  std::error_code error;
  fs::create_directories(directory_, error);
  if (error) return unavailable();
  // Also when it was made wider before: the folder holds what opens the accounts.
  if (::chmod(directory_.c_str(), 0700) != 0) return unavailable();
  auto held = support::lock_file(directory_ / lock_file);
  if (!held) return unavailable();
  return std::move(*held);
}

std::expected<Registry, AiError> Storage::registry() const {
  const auto bytes = read(registry_file, registry_limit);
  // A missing folder gives the same error as a missing file, so a first read succeeds with no
  // accounts. Other failures must stay errors: if they were taken as empty, the next
  // save_registry() would wipe the stored accounts.
  if (!bytes && does_not_exist(bytes.error())) return Registry{};
  if (!bytes) return unavailable();
  auto registry = parse_registry(*bytes);
  if (!registry) return unavailable();
  return std::move(*registry);
}

std::expected<void, AiError> Storage::save_registry(const Registry& registry) const {
  return write(registry_file, registry_json(registry));
}

std::expected<std::optional<Tokens>, AiError> Storage::tokens(std::string_view account_id) const {
  if (!is_valid_account_id(account_id)) return storage_failed();
  const auto bytes = read(token_file(account_id), token_file_limit);
  if (!bytes && does_not_exist(bytes.error())) return std::nullopt;
  if (!bytes) return unavailable();
  // At least one byte must follow the nonce, and the second substr() below would throw on a file
  // shorter than the nonce. With a 12-byte nonce, 12 bytes are refused here and 13 go on to be
  // opened.
  if (bytes->size() <= support::aes_256_gcm_nonce_size) return unavailable();
  const auto key = this->key(false);
  if (!key) return std::unexpected(key.error());
  // A token file without its key is an error and not nullopt, which would tell the caller that the
  // account has no tokens.
  if (!*key) return unavailable();
  const std::string_view sealed(*bytes);
  // The account id is authenticated along with the ciphertext, so a file renamed to another
  // account's name does not open.
  const auto plaintext = support::aes_256_gcm_open(**key, sealed.substr(0, support::aes_256_gcm_nonce_size),
                                                   sealed.substr(support::aes_256_gcm_nonce_size), account_id);
  if (!plaintext) return unavailable();
  auto tokens = parse_tokens(*plaintext);
  if (!tokens) return unavailable();
  return std::move(*tokens);
}

std::expected<void, AiError> Storage::save_tokens(std::string_view account_id, const Tokens& tokens) const {
  const auto key = this->key(true);
  if (!key) return std::unexpected(key.error());
  if (!*key) return unavailable();
  // Each save needs a new nonce: the key stays the same, and GCM loses its protection when a nonce
  // repeats under one key.
  auto nonce = support::random_bytes(support::aes_256_gcm_nonce_size);
  if (!nonce) return unavailable();
  const auto sealed = support::aes_256_gcm_seal(**key, *nonce, tokens_json(tokens), account_id);
  if (!sealed) return unavailable();
  // The nonce goes in front, where tokens() cuts it off. It may be moved out only now, after
  // sealing has used it.
  std::string contents = std::move(*nonce);
  contents += *sealed;
  if (!is_valid_account_id(account_id)) return storage_failed();
  return write(token_file(account_id), contents);
}

std::expected<void, AiError> Storage::clear_tokens(std::string_view account_id) const {
  if (!is_valid_account_id(account_id)) return storage_failed();
  // ENOENT passes, so clearing twice works. The key stays in the keyring for the folder's other
  // accounts.
  if (::unlink((directory_ / token_file(account_id)).c_str()) != 0 && errno != ENOENT) return unavailable();
  return {};
}

std::expected<ChatGptAccountView, AiError> Storage::view(const Registration& registration) const {
  std::optional<Tokens> tokens;
  if (registration.signed_in) {
    auto read = this->tokens(registration.id);
    if (!read) return std::unexpected(read.error());
    tokens = std::move(*read);
  }
  // The registry may say signed in while the token file is gone; the view then shows signed out.
  // The flag also guards the access to `tokens` below, which needs a value.
  const bool signed_in = registration.signed_in && tokens.has_value();
  return ChatGptAccountView{.id = registration.id,
                            .label = registration.label,
                            .email = registration.email,
                            .signed_in = signed_in,
                            .plan_enabled = signed_in && tokens->plan_enabled(),
                            .plan_notice_acknowledged = registration.plan_notice_acknowledged};
}

std::expected<std::optional<std::string>, AiError> Storage::key(bool create) const {
  // One key per folder, named by the digest of its path as text.
  const KeyringEntry entry{
      .service = std::string(api_key_service),
      .account = "chatgpt-encryption-" + support::md5_hex(support::decode_utf8_lossy(directory_.native())),
      .label = "Pelmor ChatGPT account token key"};
  const auto stored = read_keyring_entry(entry);
  if (!stored) return std::unexpected(stored.error());
  if (*stored) {
    auto key = support::decode_base64url(**stored);
    // A stored value that is no key of the right size is refused, not replaced: a new key could
    // not open files sealed before.
    if (!key || key->size() != support::aes_256_gcm_key_size) return unavailable();
    return std::move(*key);
  }
  if (!create) return std::nullopt;
  const auto orphans = holds_token_files(directory_);
  if (!orphans) return std::unexpected(orphans.error());
  if (*orphans) return unavailable();
  auto key = support::random_bytes(support::aes_256_gcm_key_size);
  if (!key) return unavailable();
  // The key is handed out only once the keyring has it; otherwise a file could be sealed with a
  // key that no later call can fetch.
  if (!set_keyring_entry(entry, support::base64url_encode(*key))) return unavailable();
  return std::move(*key);
}

std::expected<std::string, std::error_code> Storage::read(std::string_view name, std::size_t limit) const {
  return support::read_bounded_file(directory_ / name, {.limit = limit});
}

std::expected<void, AiError> Storage::write(std::string_view name, std::string_view bytes) const {
  // In the folder itself and never through a link: the store's files are its own.
  const support::AtomicReplaceOptions options{
      .mode = 0600, .follow_links = false, .temporary_prefix = ".tmp", .before_rename = faults_.before_rename};
  if (!support::replace_file_atomically(directory_ / name, bytes, options)) return unavailable();
  return {};
}

}  // namespace pelmor::ai::chatgpt
