#include "git_remotes.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelmor::test {

namespace fs = std::filesystem;

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Also takes off the \r that a CRLF line keeps when it is cut at its \n.
std::string trimmed_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A TCP socket on 127.0.0.1, bound to `port` (0: any free one), closed when it goes.
class LoopbackSocket {
 public:
  // When no socket can be made the descriptor is -1: binding and connecting then return false, and
  // the destructor has nothing to close.
  LoopbackSocket() : descriptor_(::socket(AF_INET, SOCK_STREAM, 0)) {}
  ~LoopbackSocket() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool bind_to(int port) {
    const sockaddr_in address = loopback(port);
    return ::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  bool connect_to(int port) {
    const sockaddr_in address = loopback(port);
    return ::connect(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  // After a bind to port 0 this is how the port picked by the kernel becomes known; 0 means it
  // could not be read.
  int bound_port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
  }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order; bound_port converts the port
    // back.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  int descriptor_;
};

// Whether something accepts connections on the port, asked for up to ten seconds.
bool accepts_connections(int port) {
  // 400 attempts with 25 ms between them make the ten seconds. Each attempt takes a new socket,
  // since the state of one whose connect failed is unspecified.
  for (int attempt = 0; attempt < 400; ++attempt) {
    if (LoopbackSocket().connect_to(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

}  // namespace

// The order matters: the bare repository must exist before the push, and the clone comes after it
// so that it starts with main and its commits. `repository` needs at least one commit on main, or
// the push fails the test. `name` is the remote's name in `repository` only; the other clone calls
// its remote origin, as git clone does by default.
SharedRemote make_shared_remote(GitFixture& fixture, const fs::path& repository, std::string_view name) {
  SharedRemote remote{.bare = fixture.root() / (std::string(name) + ".git"),
                      .other_clone = fixture.root() / (std::string(name) + "-other-user")};
  fixture.git(fixture.root(), {"init", "--quiet", "--bare", "--initial-branch=main", remote.bare.string()});
  fixture.git(repository, {"remote", "add", std::string(name), remote.bare.string()});
  fixture.git(repository, {"push", "--quiet", "--set-upstream", std::string(name), "main"});
  fixture.git(fixture.root(), {"clone", "--quiet", remote.bare.string(), remote.other_clone.string()});
  return remote;
}

// Nothing is fetched first, so the push succeeds only while the clone's main still contains
// everything on the remote's main. After a push from the first repository the other clone has to
// catch up before this is called again.
std::string push_as_other_user(GitFixture& fixture, const SharedRemote& remote, std::string_view file,
                               std::string_view contents) {
  fixture.write_file(remote.other_clone, file, contents);
  const std::string commit = fixture.commit_all(remote.other_clone, std::string("other user: ") + std::string(file));
  fixture.git(remote.other_clone, {"push", "--quiet", "origin", "main"});
  return commit;
}

int unused_loopback_port() {
  LoopbackSocket socket;
  if (!socket.bind_to(0)) return 0;
  // The port is read before the socket closes on return; from then on another process may take it.
  return socket.bound_port();
}

// process stays null until a daemon has accepted a connection, and port is set together with it.
struct GitDaemon::State {
  std::unique_ptr<support::PacedProcess> process;
  int port = 0;
};

GitDaemon::GitDaemon(const GitFixture& fixture, fs::path base) : state_(std::make_unique<State>()) {
  // The port is free when chosen but may be taken before the daemon binds it: then another.
  for (int attempt = 0; attempt < 5 && !state_->process; ++attempt) {
    const int port = unused_loopback_port();
    support::ProcessOptions options{
        .argv = {"git", "daemon", "--reuseaddr", "--export-all", "--enable=receive-pack", "--listen=127.0.0.1",
                 "--port=" + std::to_string(port), "--base-path=" + base.string()},
        .environment = fixture.environment(),
        .unset_environment = fixture.unset_environment()};
    auto started = support::start_process_paced(options, 64 * 1024);
    // A git that cannot be started at all has nothing to do with the port, so no other port is
    // tried.
    if (!started) {
      ADD_FAILURE() << started.error().message;
      return;
    }
    if (!accepts_connections(port)) continue;  // the process goes with the handle
    // Filling process is also what ends the loop.
    state_->process = std::move(*started);
    state_->port = port;
  }
  if (!state_->process) ADD_FAILURE() << "git daemon did not start";
}

// Defined here because the unique_ptr needs the complete State to delete it; the process handle
// goes with it.
GitDaemon::~GitDaemon() = default;

std::string GitDaemon::url(std::string_view repository) const {
  return "git://127.0.0.1:" + std::to_string(state_->port) + "/" + std::string(repository);
}

// The constructor fills every field before a request can arrive, apart from the listener itself.
// Handlers may run on several threads at once, so answer is const and only reads what they share.
struct SmartHttpServer::State {
  httplib::Server server;
  std::thread listener;
  int port = 0;
  fs::path base;
  Mode mode = Mode::serve;
  Environment environment;
  std::vector<std::string> unset_environment;

  void answer(const httplib::Request& request, httplib::Response& response) const;
};

// The request as a CGI call of `git http-backend`, and its answer as the response.
void SmartHttpServer::State::answer(const httplib::Request& request, httplib::Response& response) const {
  const auto login = httplib::make_basic_authentication_header(std::string(login_user), std::string(login_password));
  // refuse_logins answers 401 even to the right credentials, require_login only to others, and
  // serve checks nothing.
  if (mode == Mode::refuse_logins ||
      (mode == Mode::require_login && request.get_header_value("Authorization") != login.second)) {
    response.status = 401;
    // This header is what tells a client to try again with credentials.
    response.set_header("WWW-Authenticate", "Basic realm=\"test\"");
    response.set_content("login required\n", "text/plain");
    return;
  }
  // The query is cut from the raw target: "/work.git/info/refs?service=git-upload-pack" gives
  // "service=git-upload-pack", and a target without "?" gives an empty string.
  const std::size_t query = request.target.find('?');
  // Works on a copy of the environment, as the CGI variables belong to this request alone.
  // REMOTE_USER matters for pushes: http-backend accepts them from a named user even when the
  // repository does not enable them itself.
  support::ProcessOptions options{.argv = {"git", "http-backend"},
                                  .environment = environment,
                                  .unset_environment = unset_environment,
                                  .stdin_bytes = request.body};
  // The server has already undone any content encoding of the body.
  options.environment.insert(options.environment.end(),
                             {{"GIT_PROJECT_ROOT", base.string()},
                              {"GIT_HTTP_EXPORT_ALL", "1"},
                              {"GATEWAY_INTERFACE", "CGI/1.1"},
                              {"REQUEST_METHOD", request.method},
                              {"PATH_INFO", request.path},
                              {"QUERY_STRING", query == std::string::npos ? "" : request.target.substr(query + 1)},
                              {"CONTENT_TYPE", request.get_header_value("Content-Type")},
                              {"CONTENT_LENGTH", std::to_string(request.body.size())},
                              {"REMOTE_USER", "tester"},
                              {"REMOTE_ADDR", "127.0.0.1"},
                              {"HTTP_GIT_PROTOCOL", request.get_header_value("Git-Protocol")}});
  auto output = support::run_process(options);
  // This covers only a git that could not be run. Errors that http-backend finds itself, such as
  // an unknown repository, come in its output as a Status line and are handled below.
  if (!output) {
    response.status = 500;
    return;
  }
  const std::string& bytes = output->stdout_bytes;
  // A blank line ends the CGI headers, written with CRLF or with plain LF. body_start has a
  // meaning only once header_end is known to be found.
  std::size_t header_end = bytes.find("\r\n\r\n");
  std::size_t body_start = header_end + 4;
  if (header_end == std::string::npos) {
    header_end = bytes.find("\n\n");
    body_start = header_end + 2;
  }
  if (header_end == std::string::npos) {
    response.status = 500;
    return;
  }
  std::string content_type = "application/octet-stream";
  std::size_t line_start = 0;
  while (line_start < header_end) {
    // The bound keeps the last line from running into the blank one. In "A: 1\r\nB: 2\r\n\r\n"
    // header_end is 10: the first line ends at 5, the second would end at 11 and is cut at 10, and
    // line_start 11 then ends the loop.
    const std::size_t line_end = std::min(bytes.find('\n', line_start), header_end);
    const std::string line = trimmed_line(bytes.substr(line_start, line_end - line_start));
    line_start = line_end + 1;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    const std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
    if (name == "Status") {
      // stoi stops at the first character that is no digit, so "404 Not Found" gives 404.
      response.status = std::stoi(value);
    } else if (name == "Content-Type") {
      // Kept back because set_content writes the Content-Type header itself.
      content_type = value;
    } else {
      response.set_header(name, value);
    }
  }
  response.set_content(bytes.substr(body_start), content_type);
}

SmartHttpServer::SmartHttpServer(const GitFixture& fixture, fs::path base, Mode mode)
    : state_(std::make_unique<State>()) {
  state_->base = std::move(base);
  state_->mode = mode;
  state_->environment = fixture.environment();
  state_->unset_environment = fixture.unset_environment();
  // Captures the State, whose address stays the same; the destructor joins the listener before the
  // State is freed.
  const auto handler = [state = state_.get()](const httplib::Request& request, httplib::Response& response) {
    state->answer(request, response);
  };
  // The pattern matches every path. Git's smart protocol asks for the refs with GET and exchanges
  // packs with POST.
  state_->server.Get(".*", handler);
  state_->server.Post(".*", handler);
  // Binding here and not on the thread means url() has its port as soon as the constructor
  // returns.
  state_->port = state_->server.bind_to_any_port("127.0.0.1");
  if (state_->port <= 0) {
    ADD_FAILURE() << "the HTTP server could not bind to 127.0.0.1";
    // The listener was never started, which the destructor recognises by its not being joinable.
    return;
  }
  state_->listener = std::thread([state = state_.get()] { state->server.listen_after_bind(); });
}

SmartHttpServer::~SmartHttpServer() {
  if (!state_->listener.joinable()) return;
  // A stop before the listener runs would be lost, and the listener would wait for ever.
  while (!state_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // stop makes listen_after_bind return, so the join ends. Destroying a thread that is still
  // joinable would terminate the process.
  state_->server.stop();
  state_->listener.join();
}

// `user_info` goes in as it is, so a password with characters such as "@" or a space has to be
// percent-encoded by the caller.
std::string SmartHttpServer::url(std::string_view repository, std::string_view user_info) const {
  const std::string credentials = user_info.empty() ? "" : std::string(user_info) + "@";
  return "http://" + credentials + "127.0.0.1:" + std::to_string(state_->port) + "/" + std::string(repository);
}

}  // namespace pelmor::test
