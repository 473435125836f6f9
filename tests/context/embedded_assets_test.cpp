// Checks the table generated from the real front end build.

#include "embedded_assets.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>

#include "asset_server.h"
#include "build_settings.h"

namespace pelmor::context {
namespace {

// Base64 of the SHA-256 digest. Its 32 bytes become 44 characters, and `EVP_EncodeBlock` adds a
// terminating zero that its return value does not count, so 64 bytes are enough and the resize
// drops the rest.
std::string sha256_base64(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string encoded(64, '\0');
  encoded.resize(
      static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, length)));
  return encoded;
}

TEST(EmbeddedAssets, EveryAssetDecompressesToItsDigest) {
  const auto assets = embedded_assets();
  ASSERT_FALSE(assets.empty());
  EXPECT_TRUE(
      std::is_sorted(assets.begin(), assets.end(), [](const auto& a, const auto& b) { return a.path < b.path; }));
  for (const auto& asset : assets) {
    const auto bytes = decompress_asset(asset);
    ASSERT_TRUE(bytes) << asset.path;
    // The digest is taken over the decompressed bytes, so a damaged stream and a wrong table entry
    // both fail here.
    EXPECT_EQ(sha256_base64(*bytes), asset.sha256_base64) << asset.path;
    EXPECT_TRUE(asset.path.starts_with("/")) << asset.path;
  }
}

TEST(EmbeddedAssets, TheScriptsCarryTheBuildsProjectLinks) {
  // Each link needs to occur in at least one script, so the flags gather over the whole table and
  // are checked after the loop.
  bool source_repository = false, website = false;
  for (const auto& asset : embedded_assets()) {
    if (asset.mime_type != "text/javascript") continue;
    const auto bytes = decompress_asset(asset);
    ASSERT_TRUE(bytes) << asset.path;
    // A remaining `@PELMOR_` marker in a script would mean that a value was not filled in.
    EXPECT_EQ(bytes->find("@PELMOR_"), std::string::npos) << asset.path;
    source_repository = source_repository || bytes->find(build_settings::source_repository_url) != std::string::npos;
    website = website || bytes->find(build_settings::website_url) != std::string::npos;
  }
  EXPECT_TRUE(source_repository);
  EXPECT_TRUE(website);
}

TEST(EmbeddedAssets, HoldsTheSixPagesWithTheirMimeType) {
  for (std::string_view page :
       {"/index.html", "/settings.html", "/clone.html", "/about.html", "/result-log.html", "/ATTRIBUTIONS.html"}) {
    const auto* asset = resolve_asset(embedded_assets(), page);
    ASSERT_NE(asset, nullptr);
    // Needed besides the null check: an unknown path falls back to the main page, so a missing
    // page would still return an asset, but with another path.
    EXPECT_EQ(asset->path, page);
    EXPECT_EQ(asset->mime_type, "text/html");
  }
}

TEST(EmbeddedAssets, InlineScriptHashesMatchThePageText) {
  for (const auto& asset : embedded_assets()) {
    if (asset.mime_type != "text/html") continue;
    const auto page = decompress_asset(asset);
    ASSERT_TRUE(page);
    for (auto hash : asset.inline_script_hashes) {
      // The hash is of a script's text, which must appear verbatim in the page.
      ASSERT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("'")) << hash;
      bool found = false;
      // Tries each script tag without attributes, as a page may hold several and the hash does not
      // say which one it covers.
      for (std::size_t at = page->find("<script>"); at != std::string::npos; at = page->find("<script>", at + 1)) {
        const auto end = page->find("</script>", at);
        // Skips the 8 characters of `<script>`, since the hash covers only the text between the
        // tags, whitespace included.
        const auto text = page->substr(at + 8, end - at - 8);
        if ("'sha256-" + sha256_base64(text) + "'" == hash) found = true;
      }
      EXPECT_TRUE(found) << asset.path << " " << hash;
    }
  }
}

}  // namespace
}  // namespace pelmor::context
