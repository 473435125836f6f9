/*
 * Checks how a request path is turned into an embedded asset and how the response is put together:
 * decompressed body, MIME type and, for pages, a content security policy. A small table of
 * Brotli-compressed entries is filled before each test and handed out as a sorted span, the form
 * in which the server functions take it. Nonces come from a counter where the exact policy text is
 * compared, so the result is predictable.
 */
#include "asset_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pelmor::context {
namespace {

// A small table built the way the generator builds the real one.
class AssetTable {
 public:
  // The `scripts` views are stored as they are, without copying their text, so they must outlive
  // the table; the tests pass string literals.
  void add(std::string path, std::string mime, std::string body, std::vector<std::string_view> scripts = {},
           std::string sha = "") {
    auto& stored = storage_.emplace_back();
    stored.path = std::move(path);
    stored.mime = std::move(mime);
    stored.sha = std::move(sha);
    stored.scripts = std::move(scripts);
    stored.brotli.resize(BrotliEncoderMaxCompressedSize(body.size()) + 16);
    // Holds the buffer's capacity going in and the number of bytes written coming out, which is
    // why the buffer is cut to it afterwards.
    std::size_t size = stored.brotli.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                          reinterpret_cast<const uint8_t*>(body.data()), &size, stored.brotli.data());
    stored.brotli.resize(size);
  }

  // Sorts by path and rebuilds the views on each call. The returned span points into this object,
  // so another `add` or `assets` call can invalidate it.
  std::span<const EmbeddedAsset> assets() {
    std::sort(storage_.begin(), storage_.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    assets_.clear();
    for (const auto& stored : storage_) {
      assets_.push_back({stored.path, stored.mime, stored.brotli, stored.sha, stored.scripts});
    }
    return assets_;
  }

 private:
  struct Stored {
    std::string path, mime, sha;
    std::vector<unsigned char> brotli;
    std::vector<std::string_view> scripts;
  };
  std::vector<Stored> storage_;
  std::vector<EmbeddedAsset> assets_;
};

class AssetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.add("/index.html", "text/html", "<style nonce=\"__PELMOR_STYLE_NONCE__\"></style>main");
    table.add("/settings.html", "text/html",
              "<style nonce=\"__PELMOR_STYLE_NONCE__\"></style><script>boot()</script>settings", {"'sha256-BOOT'"});
    table.add("/docs/index.html", "text/html", "docs");
    table.add("/assets/main-abc.js", "text/javascript", "console.log(1)", {}, "MAINJS");
    table.add("/assets/dpi-def.js", "text/javascript", "console.log(2)", {}, "DPIJS");
    table.add("/assets/main-abc.css", "text/css", "body{}");
  }
  AssetTable table;
};

// A path without an extension can match a page of that name or an index page in a folder of that
// name. Anything that matches nothing gets the main page, so a wrong path shows up as
// `/index.html` and not as null.
TEST_F(AssetServerTest, ResolvesPathsWithFallbacks) {
  const struct {
    std::string_view request;
    std::string_view served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/settings", "/settings.html"},
      {"/settings.html", "/settings.html"},
      {"/docs", "/docs/index.html"},
      {"/assets/main-abc.js", "/assets/main-abc.js"},
      {"/no/such/file.js", "/index.html"},
      {"/Settings.html", "/index.html"},  // exact bytes only
  };
  const auto assets = table.assets();
  for (const auto& c : cases) {
    const auto* asset = resolve_asset(assets, c.request);
    ASSERT_NE(asset, nullptr) << c.request;
    EXPECT_EQ(asset->path, c.served) << c.request;
  }
}

TEST_F(AssetServerTest, ServesDecompressedBytesWithMimeTypeAndNoPolicyOutsidePages) {
  const auto response = serve_asset(table.assets(), "/assets/main-abc.css");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.mime_type, "text/css");
  EXPECT_EQ(response.body, "body{}");
  EXPECT_FALSE(response.content_security_policy.has_value());
}

TEST_F(AssetServerTest, PagePolicyCarriesScriptHashesAndAFreshStyleNonce) {
  int counter = 0;
  const auto nonce = [&counter] { return "n" + std::to_string(++counter); };
  // The nonce is drawn once for the response: the same `n1` must stand in the page's style tag and
  // in the policy, or the browser would not match the two.
  const auto response = serve_asset(table.assets(), "/settings", nonce);
  EXPECT_EQ(response.served_path, "/settings.html");
  EXPECT_EQ(response.body, "<style nonce=\"n1\"></style><script>boot()</script>settings");
  ASSERT_TRUE(response.content_security_policy);
  // Hashes of the script assets come first, in path order, so `dpi-def.js` precedes `main-abc.js`;
  // the page's own inline script hash follows. The stylesheet adds nothing to the list.
  EXPECT_EQ(*response.content_security_policy,
            "default-src 'self'; "
            "script-src 'self' 'sha256-DPIJS' 'sha256-MAINJS' 'sha256-BOOT'; "
            "style-src 'self' 'unsafe-inline' 'nonce-n1'; "
            "img-src 'self' data: asset: pelmor://localhost blob:; connect-src ipc: pelmor://localhost; "
            "object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'");

  // The fallback page gets the policy of the page actually served, with its own nonce.
  const auto fallback = serve_asset(table.assets(), "/missing", nonce);
  EXPECT_EQ(fallback.served_path, "/index.html");
  EXPECT_EQ(fallback.body, "<style nonce=\"n2\"></style>main");
  EXPECT_NE(fallback.content_security_policy->find("'nonce-n2'"), std::string::npos);
  // The main page has no inline script, so the hash that belongs to the settings page must not
  // appear in its policy.
  EXPECT_EQ(fallback.content_security_policy->find("BOOT"), std::string::npos);
}

TEST(ContentSecurityPolicy, AddsSelfOnlyToDirectivesThatGainSources) {
  const std::vector<std::string> scripts{"'sha256-A'"};
  const std::vector<std::string> none;
  // Only `script-src` gains a source here, so only it gets 'self'. The list for styles is empty
  // and that directive stays exactly as written.
  EXPECT_EQ(content_security_policy("script-src https://x; style-src https://y", scripts, none),
            "script-src 'self' https://x 'sha256-A'; style-src https://y");
  EXPECT_EQ(content_security_policy("script-src", scripts, none), "script-src 'self' 'sha256-A'");
}

TEST(RandomNonce, IsFreshEachTime) {
  const auto first = random_nonce();
  EXPECT_EQ(first.size(), 24u);
  EXPECT_NE(first, random_nonce());
}

}  // namespace
}  // namespace pelmor::context
