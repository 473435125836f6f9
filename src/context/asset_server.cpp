/*
 * Answers the pages' requests from files embedded in the program. A request path is resolved to an
 * asset, the asset is decompressed, and an HTML page also has its nonce placeholders filled and
 * gets a Content-Security-Policy that names those nonces and the script hashes. Body and policy of
 * one response belong together, because the nonces in one must match those in the other.
 */
#include "asset_server.h"

#include <brotli/decode.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace pelmor::context {
namespace {

// A binary search, so the assets must be sorted by path in ascending byte order; in an unsorted
// table existing files would be missed. The search gives the first path not below the key, hence
// the test for equality.
const EmbeddedAsset* find_exact(std::span<const EmbeddedAsset> assets, std::string_view path) {
  auto found = std::lower_bound(assets.begin(), assets.end(), path,
                                [](const EmbeddedAsset& asset, std::string_view key) { return asset.path < key; });
  if (found == assets.end() || found->path != path) return nullptr;
  return &*found;
}

// Replaces every occurrence of the placeholder with its own nonce and returns the CSP sources.
std::vector<std::string> replace_nonces(std::string& text, std::string_view placeholder, const NonceSource& nonce) {
  std::vector<std::string> sources;
  std::size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    const std::string value = nonce();
    text.replace(at, placeholder.size(), value);
    // Continues after the inserted nonce, so its text is not searched again.
    at += value.size();
    sources.push_back("'nonce-" + value + "'");
  }
  return sources;
}

// Adds the sources to one directive, and 'self' after its name if it is missing: "script-src
// blob:" with the source 'nonce-x' becomes "script-src 'self' blob: 'nonce-x'". Without sources
// the directive stays as it is.
std::string join_sources(std::string directive, std::span<const std::string> sources) {
  if (sources.empty()) return directive;
  const bool has_self = directive.find(" 'self'") != std::string::npos;
  std::size_t name_end = directive.find(' ');
  if (!has_self) {
    if (name_end == std::string::npos) {
      directive += " 'self'";
    } else {
      directive.insert(name_end, " 'self'");
    }
  }
  for (const auto& source : sources) directive += " " + source;
  return directive;
}

}  // namespace

std::string random_nonce() {
  std::array<unsigned char, 16> bytes{};
  // A guessable nonce would make the policy worthless, so the program ends rather than go on
  // without random bytes.
  if (RAND_bytes(bytes.data(), bytes.size()) != 1) {
    std::fputs("pelmor: the secure random source failed\n", stderr);
    std::abort();
  }
  // For 16 bytes this is 4 * 6 + 1 = 25: 24 Base64 characters and the terminating zero that
  // EVP_EncodeBlock writes. The resize below cuts the zero off.
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), bytes.data(), bytes.size());
  encoded.resize(static_cast<std::size_t>(written));
  return encoded;
}

const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> assets, std::string_view request_path) {
  std::string path(request_path);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  // The order decides which file wins: "/about" tries "/about", then "/about.html", then
  // "/about/index.html". An empty path or "/" has become "index.html" by now.
  for (const std::string& candidate : {"/" + path, "/" + path + ".html", "/" + path + "/index.html"}) {
    if (const auto* asset = find_exact(assets, candidate)) return asset;
  }
  std::fprintf(stderr, "pelmor: asset `%s` not found; fallback to index.html\n", path.c_str());
  // An unknown path gets the start page; null comes back only when the assets have no
  // "/index.html" either.
  return find_exact(assets, "/index.html");
}

std::vector<std::string> global_script_hashes(std::span<const EmbeddedAsset> assets) {
  std::vector<std::string> hashes;
  for (const auto& asset : assets) {
    if (asset.path.ends_with(".js")) hashes.push_back("'sha256-" + std::string(asset.sha256_base64) + "'");
  }
  return hashes;
}

// Splits the configured policy at "; " and rejoins it with the sources added. Directives are
// extended, not created: without a script-src in the configured text, the script sources appear
// nowhere.
std::string content_security_policy(std::string_view configured, std::span<const std::string> script_sources,
                                    std::span<const std::string> style_sources) {
  std::string policy;
  std::size_t start = 0;
  while (start <= configured.size()) {
    std::size_t end = configured.find("; ", start);
    if (end == std::string_view::npos) end = configured.size();
    std::string directive(configured.substr(start, end - start));
    if (directive.starts_with("script-src")) directive = join_sources(directive, script_sources);
    if (directive.starts_with("style-src")) directive = join_sources(directive, style_sources);
    if (!policy.empty()) policy += "; ";
    policy += directive;
    // After the last directive end is the text's length, so start passes it and the loop stops.
    start = end + 2;
  }
  return policy;
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  const uint8_t* next_in = asset.brotli.data();
  std::size_t available_in = asset.brotli.size();
  // Set so that the loop runs at least once. The whole input is given at the start, so a request
  // for more input means truncated data: it ends the loop and yields nothing.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::array<uint8_t, 65536> chunk{};
    uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    // available_out is what remains free in the chunk, so the difference is what this pass wrote:
    // 100,000 bytes come as 65,536 and then 34,464.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

AssetResponse serve_asset(std::span<const EmbeddedAsset> assets, std::string_view request_path,
                          const NonceSource& nonce) {
  const EmbeddedAsset* asset = resolve_asset(assets, request_path);
  if (asset == nullptr) return {.status = 404, .mime_type = "text/plain", .body = "Not found"};
  auto bytes = decompress_asset(*asset);
  if (!bytes) return {.status = 500, .mime_type = "text/plain", .body = "Corrupt asset"};

  // served_path names the asset found, which differs from the requested path after a fallback.
  AssetResponse response{
      .mime_type = std::string(asset->mime_type), .body = std::move(*bytes), .served_path = std::string(asset->path)};
  // Other files go out byte for byte, without nonces or a policy.
  if (!asset->path.ends_with(".html")) return response;

  // A page may run the embedded .js files, its own inline scripts by their hashes, and the scripts
  // whose nonce is filled in here. The replacements change the body in place, so they must come
  // before the response is returned.
  std::vector<std::string> script_sources = global_script_hashes(assets);
  script_sources.insert(script_sources.end(), asset->inline_script_hashes.begin(), asset->inline_script_hashes.end());
  for (auto& source : replace_nonces(response.body, script_nonce_placeholder, nonce))
    script_sources.push_back(std::move(source));
  const auto style_sources = replace_nonces(response.body, style_nonce_placeholder, nonce);
  response.content_security_policy =
      content_security_policy(configured_content_security_policy, script_sources, style_sources);
  return response;
}

}  // namespace pelmor::context
