/*
 * Builds the two parts of a provider request that depend on the user's configuration: its URL and
 * its authentication headers. endpoint_with_path checks the endpoint, fills in the path template
 * and appends it segment by segment, percent-encoding each one so that a model name cannot add
 * segments of its own. authenticate places the key according to the authentication mode and then
 * appends the extra headers. Both report faulty settings as errors, and neither sends anything.
 */
#include "ai/api/provider_request.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ai/ai_destination.h"
#include "ai/iam_credentials.h"
#include "support/url.h"
#include "support/white_space.h"

namespace pelmor::ai {

namespace {

bool is_token_char(char c) {
  // Plain range comparisons keep the locale out of it; bytes above 0x7F match neither these nor
  // the list below.
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A key in a header of the user's choice: tab is the one control character a field value may hold.
bool is_header_key(std::string_view key) {
  // The cast matters where char is signed: byte 0xC3 would be -61 there, below 32, and be taken
  // for a control character. As 195 it passes.
  return std::ranges::none_of(key, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 32 && byte != '\t') || byte == 127;
  });
}

// The URL standard's path percent-encode set, with "/" and "%" added so that a piece stays one
// segment and a "%" in it is text.
std::string path_segment(std::string_view piece) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : piece) {
    const auto byte = static_cast<unsigned char>(c);
    // A multi-byte UTF-8 character is encoded byte by byte, since each of its bytes is above 0x7E.
    // "a/b%" becomes "a%2Fb%25".
    const bool encode =
        byte <= 0x20 || byte > 0x7E || std::string_view("\"#<>?`{}/%").find(c) != std::string_view::npos;
    if (!encode) {
      out += c;
      continue;
    }
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty: an empty string is found everywhere and the loop would
// not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

// The explicit empty test is needed because all_of is true for an empty range.
bool is_http_header_name(std::string_view name) { return !name.empty() && std::ranges::all_of(name, is_token_char); }

std::expected<ProviderRequest, AiError> authenticate(ProviderRequest request, const EffectiveAiConfiguration& config,
                                                     std::string_view api_key) {
  switch (config.auth_mode) {
    case AiAuthMode::bearer:
      // An empty key only skips the header; the extra headers below are still added.
      if (api_key.empty()) break;
      // A Bedrock credential may also be an IAM document, which is meant for signing; this keeps
      // its secret from going out as a bearer token.
      if (config.provider == AiProvider::bedrock && is_iam_credentials_json(api_key)) {
        return std::unexpected(ai_error(error_code::api_key_invalid));
      }
      request.headers.push_back({"Authorization", "Bearer " + std::string(api_key), true});
      break;
    case AiAuthMode::header:
      if (api_key.empty()) break;
      if (!is_http_header_name(config.auth_header)) return std::unexpected(ai_error(error_code::auth_header_invalid));
      if (!is_header_key(api_key)) return std::unexpected(ai_error(error_code::api_key_invalid));
      request.headers.push_back({config.auth_header, std::string(api_key), true});
      break;
    case AiAuthMode::aws_sig_v4:
    case AiAuthMode::none:
      break;
  }
  // A faulty extra header fails when the request is sent, where the sender names it.
  for (const auto& [name, value] : config.extra_headers) request.headers.push_back({name, value, false});
  return request;
}

std::expected<std::string, AiError> endpoint_with_path(const EffectiveAiConfiguration& config,
                                                       std::string_view path_template) {
  auto url = validate_endpoint(config.endpoint);
  if (!url) return std::unexpected(std::move(url.error()));

  std::string path(path_template);
  replace_all(path, "{deployment}", config.azure_deployment);
  // A copy used only to look for leftover placeholders. The model goes in later, so braces in its
  // name do not count: "/v1/{model}/x" passes as "/v1//x", while an unknown "{name}" fails.
  std::string without_model = path;
  replace_all(without_model, "{model}", "");
  if (without_model.find_first_of("{}") != std::string::npos) {
    return std::unexpected(ai_error(error_code::deployment_required));
  }

  if (!url->path.starts_with('/')) return std::unexpected(ai_error(error_code::endpoint_invalid));
  // Each piece brings its own leading slash, so "/v1/" with "chat" gives "/v1/chat" and not
  // "/v1//chat".
  if (url->path.ends_with('/')) url->path.pop_back();
  std::string_view pieces(path);
  while (pieces.starts_with('/')) pieces.remove_prefix(1);
  while (pieces.ends_with('/')) pieces.remove_suffix(1);
  while (!pieces.empty()) {
    const std::size_t slash = pieces.find('/');
    const std::string_view piece = pieces.substr(0, slash);
    pieces = slash == std::string_view::npos ? std::string_view() : pieces.substr(slash + 1);
    if (piece.empty()) continue;
    // The placeholder has to be a whole segment: in a piece such as "{model}:x" the braces would
    // be encoded as text.
    if (piece == "{model}") {
      if (support::trim_white_space(config.model).empty()) {
        return std::unexpected(ai_error(error_code::model_required));
      }
      url->path += '/' + path_segment(config.model);
    } else {
      url->path += '/' + path_segment(piece);
    }
  }

  if (config.provider == AiProvider::azure_open_ai) {
    // An empty deployment leaves no brace behind, so the placeholder check above cannot catch it.
    if (support::trim_white_space(config.azure_deployment).empty()) {
      return std::unexpected(ai_error(error_code::deployment_required));
    }
    // Replaces whatever query the endpoint came with.
    url->query = support::form_urlencoded({{"api-version", config.azure_api_version}});
  }
  return support::serialise_url(*url);
}

}  // namespace pelmor::ai
