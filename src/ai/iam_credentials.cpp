/*
 * Turns the credentials text of a key slot into its three values, first by a strict parse and a
 * typed read, then by blank checks on what was read. Every way to fail gives the same bare error,
 * so no part of the secret text can reach a message.
 */
#include "ai/iam_credentials.h"

#include <type_traits>

#include "support/json_record.h"
#include "support/strict_json.h"
#include "support/white_space.h"

namespace pelmor::ai {

namespace {

// The text as written; null stands for no token.
struct WrittenCredentials {
  std::string access_key_id;
  std::string secret_access_key;
  std::optional<std::string> session_token;
};

// The array form needs all three values, the token as null when there is none.
constexpr auto json_description(std::type_identity<WrittenCredentials>) {
  using R = WrittenCredentials;
  using support::field;
  return support::record<R>("IamCredentials", field("accessKeyId", &R::access_key_id),
                            field("secretAccessKey", &R::secret_access_key),
                            field("sessionToken", &R::session_token, {.read = support::ReadRule::optional}));
}

}  // namespace

std::expected<IamCredentials, AiError> parse_iam_credentials(std::string_view text) {
  const auto invalid = std::unexpected(ai_error(error_code::api_key_invalid));
  const auto document = support::parse_strict_json(text, {});
  if (!document) return invalid;
  auto written = support::read_json<WrittenCredentials>(*document);
  if (!written) return invalid;
  // Trimming serves only the test: the values are moved on as written, with any spaces around
  // them.
  if (support::trim_white_space(written->access_key_id).empty()) return invalid;
  if (support::trim_white_space(written->secret_access_key).empty()) return invalid;
  IamCredentials credentials{.access_key_id = std::move(written->access_key_id),
                             .secret_access_key = std::move(written->secret_access_key)};
  if (written->session_token) {
    // A token of two spaces gives no session token, and " t " is stored as "t".
    const std::string_view token = support::trim_white_space(*written->session_token);
    if (!token.empty()) credentials.session_token = std::string(token);
  }
  return credentials;
}

// Runs the whole parse and drops the result, so its answer cannot differ from that of
// parse_iam_credentials.
bool is_iam_credentials_json(std::string_view text) { return parse_iam_credentials(text).has_value(); }

}  // namespace pelmor::ai
