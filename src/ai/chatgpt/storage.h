#pragma once
// The ChatGPT account store: one folder ("ai-chatgpt" in the configuration folder) with the
// registry of accounts ("chatgpt-accounts.json"), one sealed token file per account
// ("chatgpt-<id>.bin": a 12-byte nonce, the AES-256-GCM ciphertext of the tokens' JSON with the
// account id as associated data, the 16-byte tag) and the lock file ("chatgpt.lock"). The one
// sealing key of the folder lives in the desktop keyring, made by the first save of tokens and
// never replaced: while token files exist without it, no new key is made, so that they are not
// orphaned silently.
//
// Every operation blocks on files or on the keyring, so it belongs on a task-pool thread; none
// takes the lock by itself: a caller holds lock() over its whole read-modify-write. Nothing is
// cached; each operation reads the disk and the keyring again. Failures are
// credentialStoreUnavailable (the folder, its files, the keyring) or chatGptStorageFailed (an
// account id unfit for a file name), without detail: no token, key or file contents ever reaches
// an error, a log line or a reply.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "ai/ai_error.h"
#include "ai/chatgpt/account_records.h"
#include "ai/chatgpt/chatgpt_account_view.h"
#include "support/lock_file.h"

namespace pelmor::ai::chatgpt {

// What tests put between the store and the disk.
struct StorageFaults {
  // Runs once a file's new contents are written and flushed, before they take its place; an error
  // makes the write fail there.
  std::function<std::expected<void, std::string>(const std::filesystem::path& temporary)> before_rename;
};

class Storage {
 public:
  explicit Storage(std::filesystem::path directory, StorageFaults faults = {});

  const std::filesystem::path& directory() const { return directory_; }

  // Creates the folder, restricts it to its owner (0700) and waits for the exclusive lock on
  // "chatgpt.lock", held until the returned value goes; it also keeps out a second handle of this
  // process.
  std::expected<support::HeldLock, AiError> lock() const;

  // The stored registry; a missing file is an empty one.
  std::expected<Registry, AiError> registry() const;
  std::expected<void, AiError> save_registry(const Registry& registry) const;

  // The account's tokens, or none when it has no token file.
  std::expected<std::optional<Tokens>, AiError> tokens(std::string_view account_id) const;
  // Seals the tokens under the folder's key, made now if there is none, and replaces the file.
  std::expected<void, AiError> save_tokens(std::string_view account_id, const Tokens& tokens) const;
  // Removes the account's token file; that there is none is success.
  std::expected<void, AiError> clear_tokens(std::string_view account_id) const;

  // The account as the settings window shows it; its tokens are read only when it is signed in.
  std::expected<ChatGptAccountView, AiError> view(const Registration& registration) const;

 private:
  // The 32-byte sealing key, or none when there is none and `create` is false.
  std::expected<std::optional<std::string>, AiError> key(bool create) const;
  // A store file's bytes, at most `limit` of them; the system's error, EFBIG for a larger file.
  std::expected<std::string, std::error_code> read(std::string_view name, std::size_t limit) const;
  // Replaces a store file atomically with a new one of mode 0600.
  std::expected<void, AiError> write(std::string_view name, std::string_view bytes) const;

  std::filesystem::path directory_;
  StorageFaults faults_;
};

}  // namespace pelmor::ai::chatgpt
