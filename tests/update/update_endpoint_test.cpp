/*
 * Checks which update feed addresses are accepted, in what normalised form or with which refusal
 * text, and what address is used when the setting is blank. The first test drives
 * parse_update_endpoint alone from a table. The second goes through a settings store backed by a
 * temporary file, where blank text is kept and replaced only on reading.
 */
#include "update/update_endpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_store.h"
#include "temporary_folder.h"

namespace pelmor::update {
namespace {

TEST(UpdateEndpoint, AcceptsHttpAndHttpsUrlsAndSaysWhyItRefusesOthers) {
  const std::string empty =
      "Update feed URL cannot be empty. The default is " + std::string(settings::default_update_endpoint) + ".";
  struct Case {
    std::string text;
    std::string serialised_or_failure;
    bool accepted;
  };
  // White space goes from both ends, including the UTF-8 no-break space (C2 A0) and ideographic
  // space (E3 80 80). Braces are percent-encoded in the path but stay as they are in the query.
  const std::vector<Case> cases = {
      {"  HTTPS://Example.COM:443 ", "https://example.com/", true},
      {"\xC2\xA0https://example.com/feed.json\xE3\x80\x80", "https://example.com/feed.json", true},
      {"http://127.0.0.1:8080/latest.json", "http://127.0.0.1:8080/latest.json", true},
      {"https://h/{{target}}/latest.json?arch={{arch}}", "https://h/%7B%7Btarget%7D%7D/latest.json?arch={{arch}}",
       true},
      {"", empty, false},
      {" \t\xC2\xA0 ", empty, false},
      {"example.com/x", "relative URL without a base", false},
      {"https://", "empty host", false},
      {"https://h:99999/", "invalid port number", false},
      {"ftp://h/", "Update feed URL must use http or https, got ftp.", false},
      {"FILE:///x", "Update feed URL must use http or https, got file.", false},
      {"mailto:someone@example.com", "Update feed URL must use http or https, got mailto.", false},
  };
  for (const auto& [text, expected, accepted] : cases) {
    SCOPED_TRACE(text);
    const auto url = parse_update_endpoint(text);
    // Has to stop the test on a mismatch, since the next line reads either the value or the error
    // according to `accepted`.
    ASSERT_EQ(url.has_value(), accepted);
    EXPECT_EQ(accepted ? support::serialise_url(*url) : url.error(), expected);
  }
}

TEST(UpdateEndpoint, ABlankSettingChecksTheDefaultFeed) {
  test::TemporaryFolder folder;
  settings::SettingsStore store;
  store.initialise_config(folder.path() / "config.toml");
  for (const std::string blank : {"", "   ", "\xE3\x80\x80"}) {
    (void)store.set_update_endpoint(blank);
    EXPECT_EQ(current_update_endpoint(store), settings::default_update_endpoint);
    EXPECT_EQ(store.get_settings().update_endpoint, blank);
  }
  (void)store.set_update_endpoint("  https://mirror.example/feed.json ");
  // Surrounding spaces survive here: trimming belongs to parse_update_endpoint, not to the store
  // or this lookup.
  EXPECT_EQ(current_update_endpoint(store), "  https://mirror.example/feed.json ");
}

}  // namespace
}  // namespace pelmor::update
