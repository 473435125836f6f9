/*
 * Checks a downloaded package in two stages: its signature under the build's public key, then the
 * version that the signature's trusted comment names. Key and signature arrive as Base64 text and
 * are decoded and read before the package bytes are checked. The first step that fails returns its
 * error text, and the later steps do not run. The version is taken from the comment that the
 * successful signature check returns, so it is not looked at before then.
 */
#include "update/package_verification.h"

#include <utility>

#include "support/crypto.h"
#include "support/minisign.h"
#include "update/semantic_version.h"

namespace pelmor::update {
namespace {

constexpr std::string_view version_field = "version:";

// The version a trusted comment names, if it names one.
std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
  // The first field with the prefix wins. For "file:a", a tab and "version:1.2.0", the first round
  // drops "file:a" with its tab and the second returns "1.2.0".
  while (true) {
    const std::size_t end = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, end);
    if (field.starts_with(version_field)) return field.substr(version_field.size());
    if (end == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(end + 1);
  }
}

}  // namespace

std::expected<void, std::string> verify_update_package(std::string_view package, std::string_view signature,
                                                       std::string_view public_key, std::string_view offered_version) {
  if (public_key.empty()) {
    return std::unexpected(std::string("This build has no updater public key, so no update can be verified."));
  }
  const auto key_file = support::decode_base64(public_key);
  if (!key_file) return std::unexpected(std::string("The updater public key is not Base64."));
  auto key = support::read_minisign_public_key(*key_file);
  if (!key) return std::unexpected(std::move(key.error()));
  const auto signature_file = support::decode_base64(signature);
  if (!signature_file) return std::unexpected(std::string("The update's signature is not Base64."));
  auto trusted_comment = support::verify_minisign_signature(package, *signature_file, *key);
  if (!trusted_comment) return std::unexpected(std::move(trusted_comment.error()));

  const auto named = signed_version(*trusted_comment);
  if (!named) return {};
  // The parser refuses a leading "v", so one is taken off the signed name; the offered version
  // must come without it.
  const auto signed_as = parse_semantic_version(named->starts_with('v') ? named->substr(1) : *named);
  const auto offered = parse_semantic_version(offered_version);
  // Equality covers build metadata too: "1.2.0" and "1.2.0+1" do not match. A version that cannot
  // be parsed, on either side, is refused.
  if (!signed_as || !offered || !(*signed_as == *offered)) {
    return std::unexpected("The update package was signed for version " + std::string(*named) +
                           ", but the feed offers " + std::string(offered_version) + ".");
  }
  return {};
}

}  // namespace pelmor::update
