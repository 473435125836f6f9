#pragma once
// The control channel of one commit search: the session wakes its paused stream through it. A wake
// carries nothing; the woken stream looks at the session's flags to learn whether to go on or stop.
// Unbounded, so sending never blocks, and a wake sent before the stream waits is kept until it does.

#include <memory>
#include <utility>

namespace pelmor::git::commit_search {

struct SearchControlQueue;

// The sending side, held by the session. Safe from any thread.
class SearchControlSender {
 public:
  explicit SearchControlSender(std::shared_ptr<SearchControlQueue> queue) : queue_(std::move(queue)) {}
  // Queues one wake; false when the receiving side is gone (the search thread has ended).
  bool send() const;

 private:
  std::shared_ptr<SearchControlQueue> queue_;
};

// The receiving side, owned by the search thread; dropping it closes the channel.
class SearchControlReceiver {
 public:
  explicit SearchControlReceiver(std::shared_ptr<SearchControlQueue> queue) : queue_(std::move(queue)) {}
  SearchControlReceiver(SearchControlReceiver&&) = default;
  SearchControlReceiver& operator=(SearchControlReceiver&&) = delete;
  SearchControlReceiver(const SearchControlReceiver&) = delete;
  SearchControlReceiver& operator=(const SearchControlReceiver&) = delete;
  ~SearchControlReceiver();

  // Waits, without a time limit, for a wake and takes it.
  void receive();

 private:
  std::shared_ptr<SearchControlQueue> queue_;
};

std::pair<SearchControlSender, SearchControlReceiver> make_search_control_channel();

}  // namespace pelmor::git::commit_search
