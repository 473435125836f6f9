#pragma once
// Loopback HTTP and HTTPS servers for the tests of what the program asks of web services. The
// HTTPS server's certificate (for 127.0.0.1, localhost and the AI providers' fixed hosts) is signed
// by a certificate authority that openssl makes once per test program; clients trust it through
// test_certificate_authority().
// Every request that reaches a server is kept, whether a handler answers it or not.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace pelmor::test {

// The PEM file of the tests' certificate authority.
const std::filesystem::path& test_certificate_authority();

struct ReceivedRequest {
  std::string method;
  std::string target;  // the request target as sent, percent-encoding and query included
  std::multimap<std::string, std::string, httplib::detail::ci> headers;
};

class LoopbackServer {
 public:
  enum class Security { plain, tls };

  // Listens on 127.0.0.1 at a free port. Add handlers through server() before the first request.
  explicit LoopbackServer(Security security = Security::tls);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return *server_; }
  int port() const { return port_; }
  // "https://127.0.0.1:<port>" (or http), followed by `path`.
  std::string url(std::string_view path) const;
  std::vector<ReceivedRequest> requests() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  bool tls_ = true;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

// Answers GET `path` with `size` bytes, whatever the request's range, counting in `sent` the bytes
// the connection took, so a test can tell how much of the body a client read.
void serve_large_body(httplib::Server& server, const std::string& path, std::size_t size,
                      std::atomic<std::size_t>& sent);

// Answers GET `path` with headers that declare `size` bytes and then sends none of them, until
// `finished` is set: only the declared length can tell a client that the body is too long.
void serve_declared_body_never_sent(httplib::Server& server, const std::string& path, std::size_t size,
                                    std::atomic<bool>& finished);

// A loopback port that takes connections and never answers: a server that has gone silent.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// A loopback HTTP server that answers every request with the same bytes, written as given: for
// answers a proper server would not send (no Content-Type at all, a body cut short). It closes the
// connection after them, or leaves that to the client, noting when the client has closed it.
class RawHttpServer {
 public:
  enum class After { close, wait_for_client };

  explicit RawHttpServer(std::string response, After after = After::close);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path) const;
  // With After::wait_for_client: whether a client closed a connection after the answer, waiting
  // up to `limit` for it.
  bool client_closed_within(std::chrono::milliseconds limit);

 private:
  int socket_ = -1;
  int port_ = 0;
  std::string response_;
  After after_;
  std::mutex mutex_;
  std::condition_variable closed_changed_;
  bool client_closed_ = false;
  int waiting_connection_ = -1;  // shut down by the destructor when a client never closes
  std::thread thread_;
};

// A loopback HTTP server that reads each request and never answers, keeping the connection until
// the client closes it: a provider that stalls, whose tests see when the client gave up.
class StallingServer {
 public:
  StallingServer();
  ~StallingServer();
  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path) const;
  // Wait until `count` requests have arrived, or `count` connections were closed by the client;
  // whether that happened within `limit`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit);
  bool wait_for_closed(std::size_t count, std::chrono::milliseconds limit);
  // How many connections were made to the server before this call: a connection of the test's
  // own is made and waited for, and as the listening queue hands connections over in the order
  // they were made, every earlier one has been taken by then. The test's own is not counted,
  // served or counted as closed.
  std::size_t connections_made();

 private:
  void serve(int connection);

  int socket_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t requests_ = 0;
  std::size_t closed_ = 0;
  std::size_t accepted_ = 0;
  int marker_port_ = 0;  // the local port of the test's own connection, while it is being made
  bool marker_taken_ = false;
  std::vector<int> connections_;
  std::vector<std::thread> threads_;
  std::thread accepting_;
};

}  // namespace pelmor::test
