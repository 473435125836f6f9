#pragma once
// Remotes for the tests that fetch, pull and push: a bare repository on disk that a second clone,
// "another user", pushes to as well, and two servers on 127.0.0.1 that serve a folder of bare
// repositories, `git daemon` and smart HTTP through `git http-backend`. Each server takes a free
// port and is stopped when its object goes.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "git_fixture.h"

namespace pelmor::test {

// A bare repository that `repository`'s branch main was pushed to as `name`, main tracking it, and
// a clone of it in which another user works.
struct SharedRemote {
  std::filesystem::path bare;
  std::filesystem::path other_clone;
};

SharedRemote make_shared_remote(GitFixture& fixture, const std::filesystem::path& repository,
                                std::string_view name = "origin");

// Commits `contents` as `file` in the other user's clone and pushes its main; returns the commit.
std::string push_as_other_user(GitFixture& fixture, const SharedRemote& remote, std::string_view file,
                               std::string_view contents);

// A port on 127.0.0.1 that nothing listened on when it was chosen.
int unused_loopback_port();

// `git daemon` serving every repository below `base`, pushes allowed.
class GitDaemon {
 public:
  GitDaemon(const GitFixture& fixture, std::filesystem::path base);
  ~GitDaemon();
  GitDaemon(const GitDaemon&) = delete;
  GitDaemon& operator=(const GitDaemon&) = delete;

  // git://127.0.0.1:<port>/ and the path of `repository` below the base.
  std::string url(std::string_view repository) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Smart HTTP on cpp-httplib: each request runs `git http-backend` as a CGI program over the
// repositories below `base`, pushes allowed.
class SmartHttpServer {
 public:
  enum class Mode {
    serve,          // every request reaches git
    refuse_logins,  // every request is answered 401, asking for credentials
    require_login,  // only requests that log in as login_user with login_password reach git
  };
  static constexpr std::string_view login_user = "tester";
  static constexpr std::string_view login_password = "open sesame@1";

  SmartHttpServer(const GitFixture& fixture, std::filesystem::path base, Mode mode = Mode::serve);
  ~SmartHttpServer();
  SmartHttpServer(const SmartHttpServer&) = delete;
  SmartHttpServer& operator=(const SmartHttpServer&) = delete;

  // http://127.0.0.1:<port>/ and the path of `repository` below the base; `user_info` ("user:password")
  // goes before the host when it is not empty.
  std::string url(std::string_view repository, std::string_view user_info = {}) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace pelmor::test
