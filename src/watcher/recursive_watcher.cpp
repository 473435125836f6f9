#include "watcher/recursive_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/file_descriptor.h"
#include "watcher/watcher_thread.h"

namespace pelmor::watcher {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t watched_changes = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                          IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::string watch_failure_text(const fs::path& folder, int error) {
  if (error == ENOSPC) {
    return "Cannot watch " + folder.string() +
           ": the system's limit of file watches is reached (fs.inotify.max_user_watches)";
  }
  return "Cannot watch " + folder.string() + ": " + std::strerror(error);
}

bool is_at_or_below(const fs::path& path, const fs::path& folder) {
  const std::string_view text = path.native();
  const std::string_view top = folder.native();
  return text.starts_with(top) && (text.size() == top.size() || text[top.size()] == '/');
}

}  // namespace

struct RecursiveWatcher::State {
  fs::path root;
  WatchHandler handler;
  support::FileDescriptor notifications;
  support::FileDescriptor stop;
  // Only the reader thread touches this once it runs.
  std::unordered_map<int, fs::path> folders;
  std::thread reader;

  // Watches `top` and every folder below it; the first failure ends the walk and is returned.
  std::expected<void, std::string> add_tree(const fs::path& top) {
    std::vector<fs::path> pending{top};
    while (!pending.empty()) {
      fs::path folder = std::move(pending.back());
      pending.pop_back();
      // Only the root may be reached through a link: a link inside the tree can lead anywhere.
      const std::uint32_t mask = watched_changes | IN_ONLYDIR | IN_EXCL_UNLINK | (folder == root ? 0 : IN_DONT_FOLLOW);
      const int watch = ::inotify_add_watch(notifications.get(), folder.c_str(), mask);
      if (watch < 0) {
        // Gone, or replaced by a file or a link, since its parent was listed.
        if (folder != root && (errno == ENOENT || errno == ENOTDIR)) continue;
        return std::unexpected(watch_failure_text(folder, errno));
      }
      folders.insert_or_assign(watch, folder);

      std::error_code error;
      fs::directory_iterator entry(folder, error);
      for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code type_error;
        if (entry->symlink_status(type_error).type() == fs::file_type::directory) pending.push_back(entry->path());
      }
      if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        return std::unexpected("Cannot watch " + folder.string() + ": " + error.message());
      }
    }
    return {};
  }

  // A move of any folder above the root takes the tree away under its old name, and inotify tells
  // nothing of it within the tree: each such folder is watched for its own move or deletion. One
  // that cannot be watched is left out.
  void watch_ancestors() {
    std::error_code error;
    const fs::path top = fs::absolute(root, error);
    if (error) return;
    for (fs::path folder = top.parent_path(); !folder.empty(); folder = folder.parent_path()) {
      const int watch = ::inotify_add_watch(notifications.get(), folder.c_str(), IN_MOVE_SELF | IN_DELETE_SELF);
      if (watch >= 0) folders.try_emplace(watch, folder);
      if (folder == folder.parent_path()) break;
    }
  }

  void add_tree_or_report(const fs::path& top) {
    if (auto added = add_tree(top); !added) handler(WatchError{std::move(added.error())});
  }

  // A folder moved away keeps its watches under its old name; drop them, and a move within the tree
  // adds the folder again under its new name.
  void remove_tree(const fs::path& top) {
    for (auto folder = folders.begin(); folder != folders.end();) {
      if (!is_at_or_below(folder->second, top)) {
        ++folder;
        continue;
      }
      ::inotify_rm_watch(notifications.get(), folder->first);
      folder = folders.erase(folder);
    }
  }

  void handle(const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      // Folders created while changes were being lost were never added: look for them.
      add_tree_or_report(root);
      handler(WatchEvent{.overflowed = true});
      return;
    }
    const auto folder = folders.find(event.wd);
    if (folder == folders.end()) return;
    if ((event.mask & IN_IGNORED) != 0) {
      folders.erase(folder);
      return;
    }
    fs::path path = folder->second;
    if (event.len > 0) path /= std::string(event.name, ::strnlen(event.name, event.len));
    if ((event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) add_tree_or_report(path);
    if ((event.mask & IN_ISDIR) != 0 && (event.mask & IN_MOVED_FROM) != 0) remove_tree(path);
    handler(WatchEvent{.path = std::move(path)});
  }

  // Returns false once the read side is broken for good.
  bool read_changes() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t length = ::read(notifications.get(), buffer, sizeof buffer);
      if (length < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return true;
        handler(WatchError{std::string("Cannot read file changes: ") + std::strerror(errno)});
        return false;
      }
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        handle(*event);
      }
    }
  }

  void run() {
    pollfd sources[2] = {{.fd = notifications.get(), .events = POLLIN, .revents = 0},
                         {.fd = stop.get(), .events = POLLIN, .revents = 0}};
    for (;;) {
      if (::poll(sources, 2, -1) < 0) {
        if (errno == EINTR) continue;
        handler(WatchError{std::string("Cannot wait for file changes: ") + std::strerror(errno)});
        return;
      }
      if (sources[1].revents != 0) return;
      if (sources[0].revents != 0 && !read_changes()) return;
    }
  }
};

std::expected<std::unique_ptr<RecursiveWatcher>, std::string> RecursiveWatcher::start(const fs::path& root,
                                                                                      WatchHandler handler) {
  auto state = std::make_unique<State>();
  state->root = root;
  state->handler = std::move(handler);
  state->notifications.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (state->notifications.get() < 0) {
    return std::unexpected(std::string("Cannot watch files: ") + std::strerror(errno));
  }
  state->stop.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (state->stop.get() < 0) return std::unexpected(std::string("Cannot watch files: ") + std::strerror(errno));
  if (auto added = state->add_tree(root); !added) return std::unexpected(std::move(added.error()));
  state->watch_ancestors();
  State* running = state.get();
  state->reader = start_watcher_thread([running] { running->run(); });
  return std::unique_ptr<RecursiveWatcher>(new RecursiveWatcher(std::move(state)));
}

RecursiveWatcher::RecursiveWatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

RecursiveWatcher::~RecursiveWatcher() {
  const std::uint64_t one = 1;
  while (::write(state_->stop.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
  state_->reader.join();
}

}  // namespace pelmor::watcher
