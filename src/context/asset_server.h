#pragma once
// Answers the webview's requests for the embedded front end: path resolution, decompression and the
// content security policy of each page.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_assets.h"

namespace pelmor::context {

// What the page server sends back for one request.
struct AssetResponse {
  int status = 200;
  std::string mime_type;
  std::string body;
  std::optional<std::string> content_security_policy;  // set for HTML pages
  std::string served_path;                             // the asset actually served
};

// The placeholders a page may carry; each occurrence becomes a fresh nonce in the served text.
inline constexpr std::string_view style_nonce_placeholder = "__PELMOR_STYLE_NONCE__";
inline constexpr std::string_view script_nonce_placeholder = "__PELMOR_SCRIPT_NONCE__";

// The policy every page starts from, before hashes and nonces are added. The pages embed nothing,
// submit no form and never change their base address, so an injected element can do none of that.
inline constexpr std::string_view configured_content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: asset: pelmor://localhost blob:; connect-src ipc: pelmor://localhost; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'";

using NonceSource = std::function<std::string()>;

// A fresh random nonce from the system's secure random source (Base64, 128 bits).
std::string random_nonce();

// The asset for a request path: as given, then with ".html", then as a folder's index.html, and
// else the main page.
const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> assets, std::string_view request_path);

// The CSP source expressions of every script file in the table.
std::vector<std::string> global_script_hashes(std::span<const EmbeddedAsset> assets);

// The policy with script-src and style-src extended; a directive that gains sources and lacks
// 'self' gets it first.
std::string content_security_policy(std::string_view configured, std::span<const std::string> script_sources,
                                    std::span<const std::string> style_sources);

// Decompresses one asset; nullopt when the stored stream is corrupt.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

AssetResponse serve_asset(std::span<const EmbeddedAsset> assets, std::string_view request_path,
                          const NonceSource& nonce = random_nonce);

}  // namespace pelmor::context
