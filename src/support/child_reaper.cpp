#include "child_reaper.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "file_descriptor.h"

namespace pelmor::support {
namespace {

// How often a child without a pidfd (the process ran out of descriptors) is looked at.
constexpr int unwatched_look_ms = 250;

struct HandedOver {
  pid_t pid = 0;
  FileDescriptor exit_fd;  // readable once the child has ended; closed when none could be had
  std::string label;
};

class ChildReaper {
 public:
  ChildReaper() = default;
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;
  ~ChildReaper() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
  }

  std::expected<void, std::string> prepare() {
    const std::lock_guard lock(mutex_);
    if (thread_.joinable()) return {};
    if (!wake_fd_.is_open()) wake_fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_fd_.is_open()) return std::unexpected(std::string(std::strerror(errno)));
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& failure) {
      return std::unexpected(std::string(failure.what()));
    }
    return {};
  }

  void hand_over(pid_t pid, std::string label) {
    // pidfd_open's descriptors are always close-on-exec. (glibc 2.36's <sys/pidfd.h> declares it
    // without C linkage, so the call goes to the kernel directly.)
    FileDescriptor exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    {
      const std::lock_guard lock(mutex_);
      arrived_.push_back({.pid = pid, .exit_fd = std::move(exit_fd), .label = std::move(label)});
    }
    wake();
  }

 private:
  void wake() {
    const std::uint64_t one = 1;
    // A counter that cannot grow is already waking the thread.
    if (wake_fd_.is_open()) (void)!::write(wake_fd_.get(), &one, sizeof one);
  }

  void run() {
    std::vector<HandedOver> children;
    std::vector<pollfd> watched;
    while (true) {
      {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        for (auto& child : arrived_) children.push_back(std::move(child));
        arrived_.clear();
      }
      watched.assign(1, pollfd{.fd = wake_fd_.get(), .events = POLLIN, .revents = 0});
      bool unwatched = false;
      for (const auto& child : children) {
        watched.push_back({.fd = child.exit_fd.get(), .events = POLLIN, .revents = 0});
        unwatched = unwatched || !child.exit_fd.is_open();
      }
      // poll() passes over the negative descriptors of unwatched children.
      if (::poll(watched.data(), watched.size(), unwatched ? unwatched_look_ms : -1) < 0 && errno != EINTR) {
        std::this_thread::sleep_for(std::chrono::milliseconds(unwatched_look_ms));
      }
      std::uint64_t count = 0;
      while (::read(wake_fd_.get(), &count, sizeof count) > 0) {
      }
      std::erase_if(children, [](const HandedOver& child) { return reaped(child); });
    }
  }

  // Reaps `child` if it has ended; whether it is done with, ended or beyond waiting for.
  static bool reaped(const HandedOver& child) {
    int status = 0;
    pid_t ended = 0;
    do {
      ended = ::waitpid(child.pid, &status, WNOHANG);
    } while (ended < 0 && errno == EINTR);
    if (ended == 0) return false;
    if (ended < 0) {
      fmt::print(stderr, "Failed waiting for spawned command `{}`: {}\n", child.label, std::strerror(errno));
    }
    return true;
  }

  std::mutex mutex_;
  std::vector<HandedOver> arrived_;  // under the mutex, until the thread takes them
  bool stopping_ = false;            // under the mutex
  FileDescriptor wake_fd_;           // set once, before the thread starts
  std::thread thread_;               // last: joined before the rest goes
};

ChildReaper& child_reaper() {
  static ChildReaper reaper;
  return reaper;
}

}  // namespace

std::expected<void, std::string> prepare_child_reaper() { return child_reaper().prepare(); }

void reap_when_ended(pid_t pid, std::string label) { child_reaper().hand_over(pid, std::move(label)); }

}  // namespace pelmor::support
