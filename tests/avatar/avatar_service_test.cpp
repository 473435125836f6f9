/*
 * Drives AvatarService through its public calls and checks which source answers a look-up, what is
 * kept afterwards and what makes the service forget it. A fetch normalises the address, looks for
 * a kept picture, asks the forges if they are allowed, and then asks the generic provider if the
 * mode installs one. Most tests aim the standard sources at loopback servers, while others pass in
 * their own AvatarSources. The servers record requests or connections, so a cache hit or a refused
 * request shows up as a count that does not grow.
 */
#include "avatar/avatar_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

#include "avatar/libravatar_provider.h"
#include "avatar_test_support.h"
#include "git_fixture.h"
#include "loopback_https_server.h"
#include "support/crypto.h"

namespace pelmor::avatar {
namespace {

using settings::AvatarProviderMode;
using test::LoopbackServer;

const AvatarKey key{"ada@example.com", "/repos/one"};

// A default service already has Libravatar and forges first, so the first two cases set what is
// there and must keep the pictures. Two entries for one address are stored, to show that a real
// change empties the cache for every repository and not just for one.
TEST(AvatarService, OnlyARealChangeOfEitherChoiceForgetsThePicturesFound) {
  const struct {
    std::string change;
    std::function<void(AvatarService&)> apply;
    bool forgets;
  } cases[] = {
      {"the same mode", [](AvatarService& s) { s.set_mode(AvatarProviderMode::libravatar); }, false},
      {"the same flag", [](AvatarService& s) { s.set_try_platform_first(true); }, false},
      {"mode Off", [](AvatarService& s) { s.set_mode(AvatarProviderMode::off); }, true},
      {"flag off", [](AvatarService& s) { s.set_try_platform_first(false); }, true},
  };
  for (const auto& c : cases) {
    // Each case needs its own service: a choice changed by one case would turn the next case's
    // call into a different kind of change.
    AvatarService service;  // Libravatar, forges first
    service.remember(key, "data:image/png;base64,AA==");
    service.remember({key.email, "/repos/two"}, "data:image/png;base64,AQ==");
    c.apply(service);
    EXPECT_EQ(service.cached(key).has_value(), !c.forgets) << c.change;
    EXPECT_EQ(service.cached({key.email, "/repos/two"}).has_value(), !c.forgets) << c.change;
  }
}

TEST(AvatarService, TheModeInstallsAndRemovesTheLibravatarProvider) {
  AvatarService service(AvatarProviderMode::off, false);
  EXPECT_EQ(service.generic_provider(), nullptr);
  EXPECT_EQ(service.mode(), AvatarProviderMode::off);
  EXPECT_FALSE(service.try_platform_first());

  service.set_mode(AvatarProviderMode::libravatar);
  const auto installed = service.generic_provider();
  ASSERT_NE(installed, nullptr);
  // The cast to a reference throws std::bad_cast if another kind of provider was installed, which
  // fails the test. Only the scheme is checked, so the host can change without touching this line.
  EXPECT_TRUE(dynamic_cast<const LibravatarProvider&>(*installed).origin().starts_with("https://"));
  service.set_mode(AvatarProviderMode::libravatar);
  EXPECT_EQ(service.generic_provider(), installed);  // unchanged mode, same provider

  service.set_mode(AvatarProviderMode::off);
  EXPECT_EQ(service.generic_provider(), nullptr);
  EXPECT_EQ(service.mode(), AvatarProviderMode::off);
  service.set_mode(AvatarProviderMode::libravatar);
  EXPECT_NE(service.generic_provider(), installed);  // a new one at every change to Libravatar
}

// The repository is part of the key, so the same address under another path finds nothing.
// Remembering a key twice overwrites the first picture, type included.
TEST(AvatarService, APictureIsKeptPerAddressAndRepositoryAndReplacedWhenFoundAgain) {
  AvatarService service;
  service.remember(key, "data:image/png;base64,AA==");
  EXPECT_EQ(service.cached({key.email, "/repos/other"}), std::nullopt);
  service.remember(key, "data:image/jpeg;base64,AQ==");
  EXPECT_EQ(service.cached(key), "data:image/jpeg;base64,AQ==");
}

// A Libravatar fake whose answer the test sets.
class LibravatarFake {
 public:
  // The handler reads the answer member at each request instead of copying it, so a test can
  // replace it after construction. It also holds this, so a fake has to stay where it was built.
  LibravatarFake() {
    server_.server().Get(R"(/avatar/.*)",
                         [this](const httplib::Request&, httplib::Response& response) { answer(response); });
  }
  // With try_first left false, a fetch goes straight to Libravatar, so tests can pass repository
  // paths that do not exist.
  AvatarService service(AvatarProviderMode mode = AvatarProviderMode::libravatar, bool try_first = false) {
    return AvatarService(mode, try_first, standard_avatar_sources(test::loopback_endpoints(server_.url(""))));
  }
  // For tests that put together their own AvatarSources. The origin is captured by value, so the
  // returned function does not refer back to the fake.
  std::function<std::shared_ptr<const AvatarProvider>()> factory() const {
    return [origin = server_.url("")] {
      return std::make_shared<const LibravatarProvider>(test::loopback_endpoints(origin));
    };
  }
  std::vector<test::ReceivedRequest> requests() const { return server_.requests(); }

  std::function<void(httplib::Response&)> answer = [](httplib::Response& response) {
    response.set_content("PNG", "image/png");
  };

 private:
  // Declared after answer and therefore destroyed before it, so the server goes away while the
  // function its handler calls still exists.
  LoopbackServer server_{LoopbackServer::Security::plain};
};

TEST(AvatarService, AnAddressIsTrimmedAndLowerCasedForOneCacheEntryAndOneDigest) {
  LibravatarFake libravatar;
  AvatarService service = libravatar.service();
  const std::string digest = support::md5_hex("foo@example.com");
  // UE5H is the base64 form of the three bytes "PNG" that the fake sends.
  EXPECT_EQ(service.fetch(" Foo@Example.COM ", "/repos/one"), "data:image/png;base64,UE5H");
  EXPECT_EQ(service.fetch("foo@example.com", "/repos/one"), "data:image/png;base64,UE5H");
  // Two fetches but one request: the second spelling hit the entry stored by the first. The digest
  // in the target is that of the trimmed, lower-cased address.
  ASSERT_EQ(libravatar.requests().size(), 1u);
  EXPECT_EQ(libravatar.requests()[0].target, "/avatar/" + digest + "?s=64&d=404");
  EXPECT_TRUE(service.cached({"foo@example.com", "/repos/one"}));

  // The empty address is looked up like any other.
  EXPECT_TRUE(service.fetch("", "/repos/one"));
  EXPECT_EQ(libravatar.requests().back().target, "/avatar/d41d8cd98f00b204e9800998ecf8427e?s=64&d=404");
  // Another repository is another entry.
  EXPECT_TRUE(service.fetch("foo@example.com", "/repos/two"));
  // One request for foo, one for the empty address, and one for foo under the second repository.
  EXPECT_EQ(libravatar.requests().size(), 3u);
}

// The status decides before the body does, so a 500 carrying an image still gives nothing. The
// oversized body is 1024 * 1024 + 1 bytes, a single byte past the limit. A miss is not kept, so
// each of the two fetches reaches the server.
TEST(AvatarService, AnAnswerWithoutAPictureGivesNothingAndIsAskedAgain) {
  const struct {
    std::string name;
    std::function<void(httplib::Response&)> answer;
  } cases[] = {
      {"404", [](httplib::Response& r) { r.status = 404; }},
      {"500 with an image", [](httplib::Response& r) { r.status = 500, r.set_content("PNG", "image/png"); }},
      {"an empty 200", [](httplib::Response& r) { r.status = 200; }},
      {"a body over 1 MiB",
       [](httplib::Response& r) { r.set_content(std::string(1024 * 1024 + 1, 'x'), "image/png"); }},
  };
  for (const auto& c : cases) {
    LibravatarFake libravatar;
    libravatar.answer = c.answer;
    AvatarService service = libravatar.service();
    EXPECT_EQ(service.fetch("foo@example.com", "/repos/one"), std::nullopt) << c.name;
    EXPECT_EQ(service.fetch("foo@example.com", "/repos/one"), std::nullopt) << c.name;
    EXPECT_EQ(libravatar.requests().size(), 2u) << c.name;
  }
}

// The first case redirects to a path on the same server, which proves that redirects are followed
// at all. Without it, the two refused schemes would also pass with a client that follows none.
TEST(AvatarService, RedirectsAreFollowedOnlyToHttpAndHttps) {
  const struct {
    std::string location;
    bool found;
  } cases[] = {{"/image", true}, {"file:///etc/hostname", false}, {"ftp://127.0.0.1/image", false}};
  for (const auto& c : cases) {
    LoopbackServer server(LoopbackServer::Security::plain);
    // Capturing the case by reference works because the server is created inside the loop body and
    // ends before the case does.
    server.server().Get(R"(/avatar/.*)", [&](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(c.location, 302);
    });
    server.server().Get("/image", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("PNG", "image/png");
    });
    AvatarService service(AvatarProviderMode::libravatar, false,
                          standard_avatar_sources(test::loopback_endpoints(server.url(""))));
    EXPECT_EQ(service.fetch("foo@example.com", "/r").has_value(), c.found) << c.location;
  }
}

TEST(AvatarService, AServerThatDoesNotAnswerInTimeGivesNothing) {
  test::SilentServer silent;
  auto endpoints = test::loopback_endpoints("http://127.0.0.1:" + std::to_string(silent.port()));
  // Shortened from the 2000 ms of the shared endpoints to keep the test quick. It has to be set
  // before the sources are built from these endpoints.
  endpoints.timeout = std::chrono::milliseconds(300);
  AvatarService service(AvatarProviderMode::libravatar, false, standard_avatar_sources(endpoints));
  EXPECT_EQ(service.fetch("foo@example.com", "/repos/one"), std::nullopt);
  EXPECT_FALSE(service.cached({"foo@example.com", "/repos/one"}));
}

// A missing type, or one with bytes outside visible ASCII, falls back to image/png. For
// "image/jpeg ; q=1" the part from the semicolon on is dropped and the space before it trimmed,
// which leaves image/jpeg.
TEST(AvatarService, TheTypeOfTheDataUrlComesFromTheContentTypeBeforeAnyParameter) {
  const struct {
    std::string headers;
    std::string data_url;
  } cases[] = {
      {"", "data:image/png;base64,UE5H"},
      {"Content-Type: image/jpeg ; q=1\r\n", "data:image/jpeg;base64,UE5H"},
      {"Content-Type: image/gif\r\n", "data:image/gif;base64,UE5H"},
      {"Content-Type: image/\xc3\xa9\r\n", "data:image/png;base64,UE5H"},  // not visible ASCII
  };
  for (const auto& c : cases) {
    // The response is written out by hand so that it can lack a Content-Type or carry raw
    // non-ASCII bytes in it. Content-Length 3 matches the body "PNG".
    test::RawHttpServer libravatar("HTTP/1.1 200 OK\r\n" + c.headers +
                                   "Content-Length: 3\r\nConnection: close\r\n\r\nPNG");
    AvatarService service(AvatarProviderMode::libravatar, false,
                          standard_avatar_sources(test::loopback_endpoints(libravatar.url(""))));
    EXPECT_EQ(service.fetch("foo@example.com", "/r"), c.data_url) << c.headers;
  }
}

// A forge that serves the repositories it is told of and counts its look-ups.
class CountingForge final : public ConditionalProvider {
 public:
  explicit CountingForge(std::vector<std::string> served) : served_(std::move(served)) {}
  bool applies_to(const std::string& repo_path) const override {
    return std::ranges::find(served_, repo_path) != served_.end();
  }
  // The payload is not real base64. It marks the forge as the source and shows the address exactly
  // as the service passed it on.
  std::optional<std::string> fetch(std::string_view email, const std::string&) const override {
    ++look_ups;
    return "data:image/png;base64,forge:" + std::string(email);
  }
  // Mutable because fetch is const and the sources hold the forge as a const object.
  mutable std::atomic<int> look_ups = 0;

 private:
  std::vector<std::string> served_;
};

TEST(AvatarService, AForgeHitIsAnsweredAndKeptWhateverTheMode) {
  LibravatarFake libravatar;
  for (const auto mode : {AvatarProviderMode::off, AvatarProviderMode::libravatar}) {
    AvatarSources sources{.forges = {}, .make_generic = libravatar.factory()};
    auto forge = std::make_unique<const CountingForge>(std::vector<std::string>{"/repos/one", "/repos/two"});
    // Taken before the pointer is moved away. Moving a unique_ptr leaves the object at its
    // address, so the counter can still be read once the service owns the forge.
    const CountingForge& counting = *forge;
    sources.forges.push_back(std::move(forge));
    AvatarService service(mode, true, std::move(sources));
    EXPECT_EQ(service.fetch("Ada@Example.com", "/repos/one"), "data:image/png;base64,forge:ada@example.com");
    EXPECT_TRUE(service.fetch("ada@example.com", "/repos/one"));
    EXPECT_TRUE(service.fetch("ada@example.com", "/repos/two"));
    // Three fetches, two look-ups: the second fetch finds the entry that the first stored under
    // the lower-cased address.
    EXPECT_EQ(counting.look_ups, 2);  // one per repository
    EXPECT_TRUE(service.cached({"ada@example.com", "/repos/two"}));
  }
  // Even with Libravatar on, a forge hit ends the look-up before the generic provider is asked.
  EXPECT_TRUE(libravatar.requests().empty());
}

// With the flag false no source is allowed at all. With it true the forges may be tried, but a
// repository without a remote names no server for them to ask.
TEST(AvatarService, WithNothingAllowedOrNoForgeThatAppliesNoRequestIsSent) {
  test::GitFixture fixture;
  const auto plain = fixture.init_repository("plain");  // no remote: no forge applies
  LibravatarFake libravatar;
  for (const bool try_first : {false, true}) {
    AvatarService service = libravatar.service(AvatarProviderMode::off, try_first);
    EXPECT_EQ(service.fetch("foo@example.com", plain.string()), std::nullopt);
  }
  EXPECT_TRUE(libravatar.requests().empty());
}

TEST(AvatarService, WhenEveryForgeRefusesLibravatarAnswers) {
  test::GitFixture fixture;
  LoopbackServer forge;  // answers 404 to everything
  // Two remotes, so that forges of different kinds find a host they accept: the loopback server
  // for Forgejo and GitLab, github.test for GitHub.
  const auto repository = test::repository_with_remotes(
      fixture, "repo", {{"origin", forge.url("/o/r.git")}, {"hub", "https://github.test/o/r.git"}});
  fixture.git(repository, {"commit", "-qm", "a", "--allow-empty", "--author=Foo <foo@example.com>"});
  LibravatarFake libravatar;
  auto sources = standard_avatar_sources(test::loopback_endpoints(forge.url("")));
  // The shared endpoints aim Libravatar at the forge server as well. Replacing the factory gives
  // it a server of its own, so the two request counts stay apart.
  sources.make_generic = libravatar.factory();
  AvatarService service(AvatarProviderMode::libravatar, true, std::move(sources));
  EXPECT_EQ(service.fetch("foo@example.com", repository.string()), "data:image/png;base64,UE5H");
  // Shows that the forges were really asked and refused, and not merely skipped.
  EXPECT_FALSE(forge.requests().empty());
  EXPECT_EQ(libravatar.requests().size(), 1u);
}

// A source that fails abnormally while the service holds its lock.
class ThrowingProvider final : public AvatarProvider {
 public:
  std::optional<std::string> fetch(std::string_view email) const override {
    // Throws for one address only, so the same provider can answer normally afterwards and show
    // that the service still works.
    if (email == "throw@example.com") throw std::runtime_error("broken");
    return "data:image/png;base64,AA==";
  }
};

// A forge that takes connections and never answers, named by the repository's remote: Forgejo and
// GitLab both apply, and between them would ask it six times per author.
TEST(AvatarService, AServerThatFailedIsNotAskedAgainUntilTheChoicesChange) {
  test::GitFixture fixture;
  test::StallingServer forge;
  const auto repository = test::repository_with_remotes(fixture, "repo", {{"origin", forge.url("/group/project.git")}});
  fixture.git(repository, {"commit", "-qm", "a", "--allow-empty", "--author=Ada <ada@example.com>"});
  auto endpoints = test::loopback_endpoints(forge.url(""));
  endpoints.timeout = std::chrono::milliseconds(400);
  // Off with forges first: the generic provider is not installed, so every connection counted here
  // comes from a forge look-up.
  AvatarService service(AvatarProviderMode::off, true, standard_avatar_sources(endpoints));
  const auto look_up = [&](const std::string& email) {
    EXPECT_EQ(service.fetch(email, repository.string()), std::nullopt) << email;
  };

  // One connection for the first author: every later request of that look-up is refused without one.
  look_up("ada@example.com");
  EXPECT_EQ(forge.connections_made(), 1u);
  // Ada is asked for again because nothing was kept for her. Bob and Cy are new addresses, which
  // shows that the failure is held against the server and not against one author.
  for (const std::string email : {"ada@example.com", "bob@example.com", "cy@example.com"}) look_up(email);
  EXPECT_EQ(forge.connections_made(), 1u);

  service.set_try_platform_first(true);  // no change: the failure stays
  look_up("ada@example.com");
  EXPECT_EQ(forge.connections_made(), 1u);
  // Setting Off directly would change nothing, as the mode is Off already. Going through
  // Libravatar makes two real changes and ends in the starting mode, so the next look-up again
  // asks the forges alone.
  service.set_mode(AvatarProviderMode::libravatar);
  service.set_mode(AvatarProviderMode::off);
  look_up("ada@example.com");
  EXPECT_GE(forge.connections_made(), 2u) << "a settings change left the failure in place";
}

TEST(AvatarService, ALockLeftByAnExceptionIsRecoveredWithALineOnStandardError) {
  AvatarSources sources;
  sources.make_generic = [] { return std::make_shared<const ThrowingProvider>(); };
  AvatarService service(AvatarProviderMode::libravatar, false, std::move(sources));
  EXPECT_THROW((void)service.fetch("throw@example.com", "/r"), std::runtime_error);

  // Each round uses another path, "/r0" and then "/r1". With the same path the second fetch would
  // find the kept picture, and the provider's lock might not be taken again.
  for (int round = 0; round < 2; ++round) {  // the mark stays
    testing::internal::CaptureStderr();
    EXPECT_EQ(service.fetch("ada@example.com", "/r" + std::to_string(round)), "data:image/png;base64,AA==");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Recovering from poisoned avatar mutex: provider\n");
  }
  testing::internal::CaptureStderr();
  // The service was built with false, so this is a real change and runs the code that forgets the
  // pictures, not just an early return.
  service.set_try_platform_first(true);  // other locks were never marked
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace pelmor::avatar
