/*
 * Reads, stores and clears one secret through libsecret's synchronous calls. Each function first
 * refuses to run on the main loop's thread, then makes its call and takes over the returned
 * GError. Every failure becomes the same error, while a missing entry is not a failure.
 */
#include "ai/api/keyring_entry.h"

#include <libsecret/secret.h>

#include <memory>

#include "support/glib_handles.h"

namespace pelmor::ai {
namespace {

using Failure = std::unexpected<AiError>;

// The attribute names must match those passed in the calls below, and the null name ends the list.
// The flag leaves the schema's name out of the match. Static storage keeps the returned pointer
// valid.
const SecretSchema* schema() {
  static const SecretSchema value = {
      "com.dovek.pelmor.Secret",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &value;
}

Failure unavailable() { return Failure(ai_error(error_code::credential_store_unavailable)); }

// The main loop must never wait on D-Bus or on a prompt.
bool on_main_loop_thread() { return g_main_context_is_owner(g_main_context_default()) != 0; }

// Memory from a lookup belongs to libsecret's own allocator, which also wipes it on release;
// g_free or delete would be wrong here.
struct SecretFree {
  void operator()(gchar* secret) const { secret_password_free(secret); }
};

}  // namespace

std::expected<std::optional<std::string>, AiError> read_keyring_entry(const KeyringEntry& entry) {
  if (on_main_loop_thread()) return unavailable();
  GError* raw_error = nullptr;
  // The attributes are a variadic list of name and value pairs, and the last nullptr ends it;
  // without it the call would read past its arguments.
  std::unique_ptr<gchar, SecretFree> secret(secret_password_lookup_sync(
      schema(), nullptr, &raw_error, "service", entry.service.c_str(), "account", entry.account.c_str(), nullptr));
  // Owned at once, so that every return below frees the error.
  const support::GErrorPtr error(raw_error);
  if (error) return unavailable();
  // Null without an error means that nothing matched, so this test must come after the one for an
  // error.
  if (!secret) return std::nullopt;
  return std::string(secret.get());
}

std::expected<void, AiError> set_keyring_entry(const KeyringEntry& entry, std::string_view secret) {
  if (on_main_loop_thread()) return unavailable();
  // A string_view need not end in a null byte, which the C call relies on.
  const std::string text(secret);
  GError* raw_error = nullptr;
  const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, entry.label.c_str(),
                                                     text.c_str(), nullptr, &raw_error, "service",
                                                     entry.service.c_str(), "account", entry.account.c_str(), nullptr);
  const support::GErrorPtr error(raw_error);
  // Success needs both signs: no error set and a true return.
  if (error || !stored) return unavailable();
  return {};
}

std::expected<void, AiError> clear_keyring_entry(const KeyringEntry& entry) {
  if (on_main_loop_thread()) return unavailable();
  GError* raw_error = nullptr;
  // False without an error only means that nothing matched.
  secret_password_clear_sync(schema(), nullptr, &raw_error, "service", entry.service.c_str(), "account",
                             entry.account.c_str(), nullptr);
  const support::GErrorPtr error(raw_error);
  if (error) return unavailable();
  return {};
}

}  // namespace pelmor::ai
