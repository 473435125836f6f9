#include "git/url_redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::git {
namespace {

// Over http, https, ftp and ftps a user name alone is as often an access token, so the whole user
// information goes; over other schemes only the password, so the text still names the account.
TEST(UrlRedaction, CredentialsGoByScheme) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"git clone https://ada:s3cret@example.com/r.git dest", "git clone https://<redacted>@example.com/r.git dest"},
      {"fatal: unable to access 'https://ada:s3cret@example.com/r.git/': 403",
       "fatal: unable to access 'https://<redacted>@example.com/r.git/': 403"},
      {"https://ghp_TOKEN@example.com/r.git", "https://<redacted>@example.com/r.git"},
      {"HTTPS://ada@example.com", "HTTPS://<redacted>@example.com"},
      {"https://ada:p@ss:word@example.com", "https://<redacted>@example.com"},
      {"https://ada:@example.com/r.git", "https://<redacted>@example.com/r.git"},
      {"ftp://u:pw@h/x ftps://token@h/y", "ftp://<redacted>@h/x ftps://<redacted>@h/y"},
      {"a http://u:one@h/x and https://v:two@k?y=1", "a http://<redacted>@h/x and https://<redacted>@k?y=1"},
      {"ssh://git:pw@example.com:22/r.git", "ssh://git:<redacted>@example.com:22/r.git"},
      {"ssh://git@example.com/r.git", "ssh://git@example.com/r.git"},
      {"git+ssh://git:pw@example.com/r.git", "git+ssh://git:<redacted>@example.com/r.git"},
      {"ssh://git:@example.com/r.git", "ssh://git:@example.com/r.git"},
      {"https://@example.com/r.git", "https://@example.com/r.git"},
      {"https://example.com:8443/r.git", "https://example.com:8443/r.git"},
      {"https://example.com/user:x@y", "https://example.com/user:x@y"},
      {"git@example.com:owner/r.git", "git@example.com:owner/r.git"},
      {"no url here: a@b", "no url here: a@b"},
      {"://", "://"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_url_passwords(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace pelmor::git
