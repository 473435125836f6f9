#pragma once
// The front end's build output, compressed into the executable at build time by embed_assets.

#include <span>
#include <string_view>

namespace pelmor::context {

// One file of the front end, stored as a single brotli stream.
struct EmbeddedAsset {
  std::string_view path;  // absolute, beginning with "/"
  std::string_view mime_type;
  std::span<const unsigned char> brotli;
  std::string_view sha256_base64;  // of the decompressed bytes
  // For HTML pages: the CSP source expressions ("'sha256-…'") of the page's inline scripts.
  std::span<const std::string_view> inline_script_hashes;
};

// Sorted by path, so lookups can bisect.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace pelmor::context
