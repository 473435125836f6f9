/*
 * Gives tests loopback peers for an HTTP client: an httplib server with or without TLS, and
 * hand-written socket servers that send fixed bytes, stay silent or never reply. Certificates come
 * from the openssl command on first use and are then shared by the whole process. The socket
 * servers take a free port from one helper and, where they accept connections, do so on a thread
 * of their own. Counters and flags pass from those threads to the test under a mutex, with a
 * condition variable for the waits. Their destructors shut sockets down to wake blocked calls,
 * join the threads, and close the listening socket last.
 */
#include "loopback_https_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "process_runner.h"
#include "temporary_folder.h"

namespace pelmor::test {
namespace {

// The paths point into folder, so the two must stay together for as long as a server or client
// uses the files.
struct Certificates {
  std::unique_ptr<TemporaryFolder> folder;
  std::filesystem::path authority;
  std::filesystem::path server_certificate;
  std::filesystem::path server_key;
};

// Runs one openssl command in folder, so the arguments can use bare file names. A failure ends the
// whole test process with openssl's own message, as no TLS test could go on without the files.
void openssl(const std::filesystem::path& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "openssl");
  auto run = support::run_process({.argv = arguments, .working_directory = folder});
  if (!run || !run->succeeded()) {
    std::fprintf(stderr, "openssl %s failed: %s\n", arguments[1].c_str(),
                 run ? run->stderr_text().c_str() : run.error().message.c_str());
    std::abort();
  }
}

// A certificate authority, and a server certificate for the loopback addresses signed by it.
Certificates make_certificates() {
  auto folder = std::make_unique<TemporaryFolder>();
  // A copy of the path, still usable below after folder has been moved into the result.
  const std::filesystem::path at = folder->path();
  // The key is left unencrypted by -nodes, so openssl does not stop to ask for a passphrase.
  openssl(at, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
               "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Pelmor test authority", "-addext",
               "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  openssl(at, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key",
               "-out", "server.csr", "-subj", "/CN=127.0.0.1"});
  // Also the fixed hosts of the AI providers, which tests reach through the AI client's connect-to
  // mapping.
  std::ofstream(at / "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:api.openai.com,"
                                      "DNS:bedrock.eu-west-2.amazonaws.com,DNS:openrouter.ai\n"
                                      "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  // The extension file was written through a temporary stream, which closed at the end of that
  // statement, so openssl finds it complete. The names in it reach the certificate only through
  // -extfile.
  openssl(at, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
               "server.pem", "-days", "2", "-extfile", "server.ext"});
  return Certificates{.folder = std::move(folder),
                      .authority = at / "ca.pem",
                      .server_certificate = at / "server.pem",
                      .server_key = at / "server.key"};
}

const Certificates& certificates() {
  // Made on the first call; a second thread that calls meanwhile waits for the same result instead
  // of running openssl again.
  static const Certificates made = make_certificates();
  return made;
}

// A socket listening on a free port of 127.0.0.1 (-1 when it could not be made), its port in `port`.
int listen_on_loopback(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed address leaves the port at 0, which asks the kernel for a free one. getsockname
  // then overwrites the address with the port chosen.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  const bool listening = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                         ::listen(listener, 8) == 0 &&
                         ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  EXPECT_TRUE(listening);
  port = ntohs(address.sin_port);
  return listener;
}

}  // namespace

const std::filesystem::path& test_certificate_authority() { return certificates().authority; }

LoopbackServer::LoopbackServer(Security security) : tls_(security == Security::tls) {
  if (tls_) {
    const auto& made = certificates();
    server_ = std::make_unique<httplib::SSLServer>(made.server_certificate.c_str(), made.server_key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Runs before a route is looked up, so requests for paths that nobody serves are recorded as
  // well. Unhandled lets the normal routing go on.
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    std::lock_guard lock(mutex_);
    requests_.push_back({request.method, request.target, {request.headers.begin(), request.headers.end()}});
    return httplib::Server::HandlerResponse::Unhandled;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  EXPECT_GT(port_, 0);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the accept loop runs would be lost, and the loop would then never end.
  while (!server_->is_running()) std::this_thread::yield();
}

LoopbackServer::~LoopbackServer() {
  server_->stop();
  thread_.join();
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void serve_large_body(httplib::Server& server, const std::string& path, std::size_t size,
                      std::atomic<std::size_t>& sent) {
  server.Get(path, [size, &sent](const httplib::Request&, httplib::Response& response) {
    // httplib calls the provider again until size bytes have gone out. After each accepted chunk
    // sent grows by 65536, so a test can see how much left the server before the client stopped
    // reading. sent is held by reference and must outlive the server's use of it.
    response.set_content_provider(size, "application/octet-stream",
                                  [&sent](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    static const std::string chunk(64 * 1024, 'x');
                                    if (!sink.write(chunk.data(), chunk.size())) return false;
                                    sent += chunk.size();
                                    return true;
                                  });
  });
}

void serve_declared_body_never_sent(httplib::Server& server, const std::string& path, std::size_t size,
                                    std::atomic<bool>& finished) {
  server.Get(path, [size, &finished](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(size, "application/json",
                                  [&finished](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    // Returning true without writing makes httplib ask again, and
                                    // the pause keeps that from spinning. The client has a
                                    // Content-Length and waits for bytes until finished is set or
                                    // it goes away.
                                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                    return !finished.load() && sink.is_writable();
                                  });
  });
}

// The kernel completes the connections of a listening socket that never accepts them.
SilentServer::SilentServer() { socket_ = listen_on_loopback(port_); }

SilentServer::~SilentServer() {
  if (socket_ >= 0) ::close(socket_);
}

RawHttpServer::RawHttpServer(std::string response, After after) : response_(std::move(response)), after_(after) {
  socket_ = listen_on_loopback(port_);
  // One thread takes one connection at a time, so a client that connects while another is being
  // held waits its turn.
  thread_ = std::thread([this] {
    while (true) {
      const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;  // the listening socket was shut down
      std::string request;
      char buffer[4096];
      // Reads up to the blank line that ends the headers; a body is not waited for.
      while (!request.contains("\r\n\r\n")) {
        const auto got = ::read(connection, buffer, sizeof(buffer));
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      std::string_view rest = response_;
      // A write may take just part of the response, so the rest is offered again from where it
      // stopped.
      while (!rest.empty()) {
        const auto sent = ::write(connection, rest.data(), rest.size());
        if (sent <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(sent));
      }
      if (after_ == After::wait_for_client) {
        {
          // Published so that the destructor can shut this connection down and end the read below,
          // which otherwise lasts until the client closes.
          const std::lock_guard lock(mutex_);
          waiting_connection_ = connection;
        }
        while (::read(connection, buffer, sizeof(buffer)) > 0) {
        }
        {
          // Under the lock, so that the destructor never shuts down a number reused meanwhile.
          const std::lock_guard lock(mutex_);
          waiting_connection_ = -1;
          client_closed_ = true;
          ::close(connection);
        }
        closed_changed_.notify_all();
        // The connection was closed under the lock; falling through would close the same number
        // twice.
        continue;
      }
      ::close(connection);
    }
  });
}

RawHttpServer::~RawHttpServer() {
  ::shutdown(socket_, SHUT_RDWR);
  {
    const std::lock_guard lock(mutex_);
    if (waiting_connection_ >= 0) ::shutdown(waiting_connection_, SHUT_RDWR);
  }
  // The shutdowns above make the blocked accept4 and read return. The listening socket is closed
  // after the join, so its number cannot be reused while the thread still has it.
  thread_.join();
  ::close(socket_);
}

bool RawHttpServer::client_closed_within(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The flag is tested before waiting, so a client that closed before this call counts at once. It
  // is not reset, so one closing also answers later calls.
  return closed_changed_.wait_for(lock, limit, [this] { return client_closed_; });
}

std::string RawHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

StallingServer::StallingServer() {
  socket_ = listen_on_loopback(port_);
  accepting_ = std::thread([this] {
    while (true) {
      sockaddr_in peer{};
      socklen_t length = sizeof(peer);
      const int connection = ::accept4(socket_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
      if (connection < 0) return;  // the listening socket was shut down
      std::lock_guard lock(mutex_);
      // Port 0 means that no marker is expected. A marker's connection is closed uncounted and
      // gets no serving thread.
      if (marker_port_ != 0 && ntohs(peer.sin_port) == marker_port_) {
        marker_taken_ = true;
        changed_.notify_all();
        ::close(connection);
        continue;
      }
      ++accepted_;
      connections_.push_back(connection);
      threads_.emplace_back([this, connection] { serve(connection); });
    }
  });
}

// Reads until the client closes or the destructor shuts the connection down, and never answers. A
// connection adds at most one to requests_, once its headers are complete. The descriptor stays
// open here, so its number cannot pass to another socket before the destructor uses it.
void StallingServer::serve(int connection) {
  std::string request;
  char buffer[4096];
  bool counted = false;
  while (true) {
    const auto got = ::read(connection, buffer, sizeof(buffer));
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
    if (!counted && request.contains("\r\n\r\n")) {
      counted = true;
      std::lock_guard lock(mutex_);
      ++requests_;
      changed_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  ++closed_;
  changed_.notify_all();
}

StallingServer::~StallingServer() {
  ::shutdown(socket_, SHUT_RDWR);
  // Joined first, so that connections_ and threads_ no longer grow. The serving threads are joined
  // without the lock, because each takes it to count itself as closed.
  accepting_.join();
  {
    std::lock_guard lock(mutex_);
    for (const int connection : connections_) ::shutdown(connection, SHUT_RDWR);
  }
  for (auto& thread : threads_) thread.join();
  for (const int connection : connections_) ::close(connection);
  ::close(socket_);
}

std::string StallingServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

bool StallingServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_ >= count; });
}

// Counts the clients' connections, including those the kernel had completed but the thread had not
// yet accepted. A marker connection is queued behind them, so once it is taken the earlier ones
// are in accepted_. With three clients connected before the call the result is at least 3, and the
// marker adds nothing.
std::size_t StallingServer::connections_made() {
  const int marker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // Bound before connecting, so that its port is known and stored before the accepting thread can
  // meet it.
  EXPECT_EQ(::bind(marker, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(::getsockname(marker, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::unique_lock lock(mutex_);
  marker_port_ = ntohs(address.sin_port);
  marker_taken_ = false;
  // The accepting thread needs this lock to recognise the marker.
  lock.unlock();
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  EXPECT_EQ(::connect(marker, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  lock.lock();
  EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(30), [&] { return marker_taken_; }));
  // Cleared while the marker still holds the port, so that a later client given the same port is
  // counted as a client.
  marker_port_ = 0;
  lock.unlock();
  ::close(marker);
  lock.lock();
  return accepted_;
}

bool StallingServer::wait_for_closed(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Counts connections that ended since the server started, including those that never sent a
  // whole request.
  return changed_.wait_for(lock, limit, [&] { return closed_ >= count; });
}

}  // namespace pelmor::test
