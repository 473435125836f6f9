#pragma once
// A key server on the loopback interface that speaks the HKP lookup gpg's dirmngr uses: every
// `GET /pks/lookup?op=get` is answered with one armoured key, and the searches asked are kept.

#include <memory>
#include <string>
#include <vector>

namespace pelmor::test {

class LoopbackHkpServer {
 public:
  explicit LoopbackHkpServer(std::string armoured_key);
  ~LoopbackHkpServer();
  LoopbackHkpServer(const LoopbackHkpServer&) = delete;
  LoopbackHkpServer& operator=(const LoopbackHkpServer&) = delete;

  int port() const;
  // The `search` values of the lookups so far ("0x" and a key id or fingerprint).
  std::vector<std::string> searches() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace pelmor::test
