/*
 * Checks URL parsing, serialising, resolving of references and percent-encoding against tables of
 * expected text. The main table is used twice: once through parse_url and serialise_url, and once
 * through the URL class of Node, so an expectation has to satisfy both. The Node comparison runs a
 * child process, passes the inputs as JSON and matches the answers to the rows by position. It is
 * skipped where node cannot be found.
 */
#include "url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process_runner.h"

namespace pelmor::support {
namespace {

struct UrlCase {
  std::string input;
  std::string expected;  // the serialisation, or the failure text
  // True by default, so only the failing rows spell it out. It also decides how `expected` is
  // read.
  bool parses = true;
};

// The table is built on the first call and then shared by reference, so both tests that use it see
// the same rows in the same order.
const std::vector<UrlCase>& cases() {
  static const std::vector<UrlCase> table = {
      // Scheme and host in lower case, the default port dropped, an empty path written "/".
      {"HTTPS://Example.COM:443", "https://example.com/"},
      {"http://h:80/x", "http://h/x"},
      {"ftp://h:21/", "ftp://h/"},
      {"https://h:65535/", "https://h:65535/"},
      {"https://h:/", "https://h/"},
      {"https://h:0/", "https://h:0/"},
      // Placeholders: encoded in the path, kept in the query and the fragment.
      {"https://h/{{target}}/x?t={{target}}#{{f}}", "https://h/%7B%7Btarget%7D%7D/x?t={{target}}#{{f}}"},
      {"https://h/a^b|c", "https://h/a^b|c"},
      {"https://h/\xC3\xA4 x?q=\xC3\xA4 '\"#f \xC3\xA4`", "https://h/%C3%A4%20x?q=%C3%A4%20%27%22#f%20%C3%A4%60"},
      {"https://h/%zz", "https://h/%zz"},
      // Dot segments, backslashes and missing slashes of special URLs.
      {"https:example.com/a/../b/./c", "https://example.com/b/c"},
      {"https://h/a/%2e%2E/b", "https://h/b"},
      {"https://h\\a\\b", "https://h/a/b"},
      {"https://h/a/..", "https://h/"},
      {"https://h?x", "https://h/?x"},
      {"https://h#y", "https://h/#y"},
      // User information.
      {"https://u:p@h/", "https://u:p@h/"},
      {"https://u:@h/", "https://u@h/"},
      {"https://:p@h/", "https://:p@h/"},
      {"https://@h/", "https://h/"},
      {"https://a@b@h/", "https://a%40b@h/"},
      // Hosts: percent-decoded domains, IPv4 in its other spellings, IPv6 compressed.
      {"https://%41.com/", "https://a.com/"},
      {"https://a_b.com/", "https://a_b.com/"},
      {"https://h./", "https://h./"},
      {"https://127.1/", "https://127.0.0.1/"},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://4294967295/", "https://255.255.255.255/"},
      {"https://[0:0:0:0:0:0:0:1]:8080/", "https://[::1]:8080/"},
      {"https://[1:0:0:2:0:0:0:3]/", "https://[1:0:0:2::3]/"},
      {"https://[::ffff:1.2.3.4]/", "https://[::ffff:102:304]/"},
      {"https://[1:2:3:4:5:6:7::]/", "https://[1:2:3:4:5:6:7:0]/"},
      {"https://[::]/", "https://[::]/"},
      // Other schemes.
      {"file:///x", "file:///x"},
      {"file://localhost/x", "file:///x"},
      {"foo://H/a b", "foo://H/a%20b"},
      {"foo:bar baz", "foo:bar baz"},
      {"foo:/a/../b", "foo:/b"},
      {"mailto:A@B", "mailto:A@B"},
      // Tabs and line breaks vanish; controls and spaces at the ends are dropped.
      {" \thttps://h/a\nb\r ", "https://h/ab"},
      // Hosts outside ASCII in their IDNA form; full-width digits make an IPv4 address.
      {"https://B\u00FCcher.example/", "https://xn--bcher-kva.example/"},
      {"https://%C3%BC.de/", "https://xn--tda.de/"},
      {"https://\uFF25\uFF38\uFF21\uFF2D\uFF30\uFF2C\uFF25.com/", "https://example.com/"},
      {"http://\uFF11\uFF12\uFF17.0.0.1/", "http://127.0.0.1/"},
      // Failures.
      {"https://\u00AD/", "invalid international domain name", false},
      {"https://a\u200Db.example/", "invalid international domain name", false},
      {"example.com/x", "relative URL without a base", false},
      {"1http://h/", "relative URL without a base", false},
      {"", "relative URL without a base", false},
      {"https://", "empty host", false},
      {"https://u@/", "empty host", false},
      {"https://:80/", "empty host", false},
      {"https://h:99999/", "invalid port number", false},
      {"https://h:8x/", "invalid port number", false},
      {"https://999.1.1.1/", "invalid IPv4 address", false},
      {"https://1.2.3.4.5/", "invalid IPv4 address", false},
      {"https://1.2.3.08/", "invalid IPv4 address", false},
      {"https://0x100000000/", "invalid IPv4 address", false},
      {"https://[1::2::3]/", "invalid IPv6 address", false},
      {"https://[::1/", "invalid IPv6 address", false},
      {"https://a%20b/", "invalid domain character", false},
      {"https://exa mple/", "invalid domain character", false},
      {"https://a<b/", "invalid domain character", false},
      {"file://h:1/", "invalid domain character", false},
  };
  return table;
}

TEST(Url, ParsesAndSerialisesAsTheUrlStandard) {
  for (const auto& [input, expected, parses] : cases()) {
    SCOPED_TRACE(input);
    const auto url = parse_url(input);
    if (parses) {
      // The streamed text is evaluated only when the assertion fails, so error() is reached only
      // if there is an error. The mirrored line in the other branch relies on the same for *url.
      ASSERT_TRUE(url.has_value()) << url.error();
      EXPECT_EQ(serialise_url(*url), expected);
      // Serialised text must be a fixed point: parsing it again may change nothing. This would
      // catch, for example, a %20 being encoded a second time as %2520.
      const auto again = parse_url(serialise_url(*url));
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(serialise_url(*again), expected);
    } else {
      ASSERT_FALSE(url.has_value()) << serialise_url(*url);
      EXPECT_EQ(url.error(), expected);
    }
  }
}

TEST(Url, GivesTheParts) {
  // The parts come without their delimiters, so the query has no "?" and the fragment no "#",
  // while the path keeps its leading slash. The host is already in lower case here, before any
  // serialising.
  const auto url = parse_url("https://user:pw@Host.example:8443/a/b?q=1#top");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "user");
  EXPECT_EQ(url->password, "pw");
  EXPECT_EQ(url->host, "host.example");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "top");
}

TEST(Url, ResolvesAReferenceAgainstABaseWithAHost) {
  const auto base = parse_url("https://h.test:8443/a/b?q#f");
  ASSERT_TRUE(base.has_value());
  // A relative path replaces what follows the last slash of /a/b: "c/d" gives /a/c/d, and "../c"
  // climbs one level further to /c. "?size=64" keeps the path but replaces the query, and "#top"
  // keeps both. The base's own fragment `f` does not appear in any result.
  const struct {
    std::string reference;
    std::string expected;
  } table[] = {
      {"http://other.test/x", "http://other.test/x"},
      {"//cdn.test/x.png", "https://cdn.test/x.png"},
      {"/uploads/x.png", "https://h.test:8443/uploads/x.png"},
      {"c/d", "https://h.test:8443/a/c/d"},
      {"../c", "https://h.test:8443/c"},
      {"?size=64", "https://h.test:8443/a/b?size=64"},
      {"#top", "https://h.test:8443/a/b?q#top"},
      {"  api/graphql ", "https://h.test:8443/a/api/graphql"},
  };
  for (const auto& c : table) {
    const auto resolved = resolve_url(*base, c.reference);
    ASSERT_TRUE(resolved.has_value()) << c.reference << ": " << resolved.error();
    EXPECT_EQ(serialise_url(*resolved), c.expected) << c.reference;
  }
  // A mailto URL parses but has no host, so even a path with a leading slash cannot be resolved
  // against it.
  const auto no_host = parse_url("mailto:someone@h.test");
  ASSERT_TRUE(no_host.has_value());
  EXPECT_FALSE(resolve_url(*no_host, "/x").has_value());
}

TEST(Url, EncodesFormsAndSingleComponents) {
  // In a form a space becomes "+", so a real plus must become %2B to stay distinct. "~" is encoded
  // while "*", "-", "." and "_" are kept, and a character outside ASCII is encoded byte by byte.
  EXPECT_EQ(form_urlencoded({{"q", "a b+c&d=e#f@g"}, {"limit", "2"}, {"x*-._~", "\xc3\xa9"}}),
            "q=a+b%2Bc%26d%3De%23f%40g&limit=2&x*-._%7E=%C3%A9");
  EXPECT_EQ(form_urlencoded({}), "");
  // A single component differs from a form in two ways seen here: a space becomes %20, and "~"
  // stays as it is.
  EXPECT_EQ(percent_encoded_component("a+b&c#d e@x/y?z%~-._"), "a%2Bb%26c%23d%20e%40x%2Fy%3Fz%25~-._");
}

// The same table through the URL class of Node, which implements the standard.
TEST(Url, AgreesWithNodesUrlClass) {
  nlohmann::json inputs = nlohmann::json::array();
  for (const auto& entry : cases()) inputs.push_back(entry.input);
  // With -e, process.argv[1] is the first argument after the script. The try stands inside the
  // map, so a refused input yields null in its own place and the answers stay in line with the
  // rows.
  const char* script =
      "const inputs = JSON.parse(process.argv[1]);"
      "console.log(JSON.stringify(inputs.map((text) => { try { return new URL(text).href; } catch { return null; } "
      "})));";
  // dump() throws on a string that is not valid UTF-8, so rows added to the table must keep to
  // valid UTF-8.
  const auto run = run_process({.argv = {"node", "-e", script, inputs.dump()}});
  // Only a missing program skips the test. Any other failure to run falls through to the assertion
  // below.
  if (!run && run.error().kind == ProcessErrorKind::not_found) GTEST_SKIP() << "node is not installed";
  ASSERT_TRUE(run.has_value() && run->succeeded()) << (run ? run->stderr_text() : run.error().message);
  const auto answers = nlohmann::json::parse(run->stdout_bytes);
  // The loop indexes both lists with the same i, so unequal lengths have to stop the test first.
  ASSERT_EQ(answers.size(), cases().size());
  for (std::size_t i = 0; i < cases().size(); ++i) {
    const auto& [input, expected, parses] = cases()[i];
    SCOPED_TRACE(input);
    if (parses) {
      EXPECT_EQ(answers[i], expected);
    } else {
      // Node's own error text is not compared. It is enough that the input was refused.
      EXPECT_TRUE(answers[i].is_null()) << answers[i];
    }
  }
}

}  // namespace
}  // namespace pelmor::support
