#include "git/url_redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::git {
namespace {

TEST(UrlRedaction, PasswordsGoUserNamesStay) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"git clone https://ada:s3cret@example.com/r.git dest",
       "git clone https://ada:<redacted>@example.com/r.git dest"},
      {"fatal: unable to access 'https://ada:s3cret@example.com/r.git/': 403",
       "fatal: unable to access 'https://ada:<redacted>@example.com/r.git/': 403"},
      {"https://ada:p@ss:word@example.com", "https://ada:<redacted>@example.com"},
      {"ssh://git:pw@example.com:22/r.git", "ssh://git:<redacted>@example.com:22/r.git"},
      {"a http://u:one@h/x and https://v:two@k?y=1", "a http://u:<redacted>@h/x and https://v:<redacted>@k?y=1"},
      {"https://ada@example.com/r.git", "https://ada@example.com/r.git"},
      {"https://ada:@example.com/r.git", "https://ada:@example.com/r.git"},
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
