/*
 * Looks up one model's endpoints and turns the answer into a catalogue entry. The id and the
 * provider are checked first, then the address is built, fetched and normalised, and the first
 * step that fails ends the call with its error. The runtime's cache is written only after all of
 * them succeeded.
 */
#include "ai/providers/openrouter/open_router_model_details.h"

#include <optional>
#include <string>

#include "ai/providers/model_page_fetch.h"
#include "ai/providers/openrouter/open_router_extension.h"
#include "ai/providers/openrouter/open_router_model.h"
#include "git/input_checks.h"

namespace pelmor::ai {
namespace {

constexpr std::size_t longest_model_id = 256;

// Turns an empty credential into an absent one. The result is a view, so the caller's text must
// outlive the request.
std::optional<std::string_view> credential_or_none(std::string_view credential) {
  if (credential.empty()) return std::nullopt;
  return credential;
}

}  // namespace

// The id becomes part of a URL path, where an empty, "." or ".." piece could change which resource
// is addressed. "a/b" passes as two pieces; "a/" fails on the empty piece after the slash.
bool valid_openrouter_model_id(std::string_view id) {
  if (id.empty() || id.size() > longest_model_id || git::contains_control_character(id)) return false;
  while (true) {
    const std::size_t slash = id.find('/');
    const std::string_view piece = id.substr(0, slash);
    if (piece.empty() || piece == "." || piece == "..") return false;
    // Tested after the piece, so that the last one, which has no slash behind it, is checked too.
    if (slash == std::string_view::npos) return true;
    id.remove_prefix(slash + 1);
  }
}

namespace openrouter {

std::expected<nlohmann::json, AiError> fetch_openrouter_metadata(std::string_view url, const AiRuntime& runtime,
                                                                 const EffectiveAiConfiguration& config,
                                                                 std::string_view credential) {
  const ProviderRequest request = open_router_extension().add_headers({.method = "GET", .url = std::string(url)});
  return fetch_catalogue_json(*runtime.client(), request, config, credential_or_none(credential), {});
}

}  // namespace openrouter

std::expected<AiModelInfo, AiError> discover_openrouter_model_details(AiRuntime& runtime,
                                                                      const EffectiveAiConfiguration& config,
                                                                      std::string_view credential,
                                                                      std::string_view model_id) {
  if (!valid_openrouter_model_id(model_id) || config.provider != AiProvider::open_router) {
    return std::unexpected(ai_error(error_code::model_discovery_unavailable));
  }
  const auto url = endpoint_with_path(config, "/models/" + std::string(model_id) + "/endpoints");
  if (!url) return std::unexpected(url.error());
  const auto answer = openrouter::fetch_openrouter_metadata(*url, runtime, config, credential);
  if (!answer) return std::unexpected(answer.error());
  auto info = openrouter::normalise_openrouter_endpoint_details(*answer, model_id);
  if (!info) return std::unexpected(std::move(info.error()));
  // The mode is remembered under `config`, so looking up some other model must not store that
  // model's mode for this profile. An empty parameter list yields no mode and stores nothing.
  if (config.model == model_id) {
    if (const auto mode = openrouter::discovered_structured_output_mode(info->supported_parameters)) {
      runtime.remember_structured_output_mode(config, *mode);
    }
  }
  return info;
}

}  // namespace pelmor::ai
