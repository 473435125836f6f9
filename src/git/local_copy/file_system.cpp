/*
 * Thin wrappers around system calls, each of which asks allowed() before the real call. With
 * PELMOR_TEST_HOOKS defined, allowed() counts calls against a shared plan and can make them fail
 * without reaching the kernel; otherwise it is constantly true. The plan and its counter are
 * guarded by one mutex and change together.
 */
#include "git/local_copy/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#ifdef PELMOR_TEST_HOOKS
#include <csignal>
#include <mutex>
#include <stdexcept>
#endif

namespace pelmor::git::local_copy::copy_fs {

namespace {

#ifdef PELMOR_TEST_HOOKS
std::mutex plan_mutex;
FaultPlan plan;
// Counts only the calls the plan's call_name lets through, from the moment the plan was set.
std::uint64_t calls = 0;

// False when this call is the one the plan makes fail (errno set), or it throws.
bool allowed(std::string_view call) {
  std::unique_lock lock(plan_mutex);
  if (!plan.call_name.empty() && plan.call_name != call) return true;
  ++calls;
  // With fail_call 3 and fail_count 2, counted calls 3 and 4 fail, while 1, 2 and everything from
  // 5 on go ahead.
  if (plan.fail_call == 0 || calls < plan.fail_call || calls >= plan.fail_call + plan.fail_count) return true;
  if (plan.throws) throw std::runtime_error("injected failure of " + std::string(call));
  errno = plan.error;
  return false;
}
#else
constexpr bool allowed(std::string_view) { return true; }
#endif

}  // namespace

// O_CLOEXEC is added for every caller, so a git process started meanwhile does not inherit the
// descriptor.
int open_at(int folder, const char* name, int flags, mode_t mode) {
  if (!allowed("open_at")) return -1;
  return ::openat(folder, name, flags | O_CLOEXEC, mode);
}

int make_folder_at(int folder, const char* name, mode_t mode) {
  if (!allowed("make_folder_at")) return -1;
  return ::mkdirat(folder, name, mode);
}

int status_at(int folder, const char* name, struct stat* status, int flags) {
  if (!allowed("status_at")) return -1;
  return ::fstatat(folder, name, status, flags);
}

int status_of(int fd, struct stat* status) {
  if (!allowed("status_of")) return -1;
  return ::fstat(fd, status);
}

int remove_at(int folder, const char* name, int flags) {
  if (!allowed("remove_at")) return -1;
  return ::unlinkat(folder, name, flags);
}

int rename_at(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  if (!allowed("rename_at")) return -1;
  return ::renameat2(from_folder, from, to_folder, to, flags);
}

int read_link_at(int folder, const char* name, std::string& target) {
  if (!allowed("read_link_at")) return -1;
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t length = ::readlinkat(folder, name, buffer.data(), buffer.size());
    if (length < 0) return -1;
    // readlinkat cuts a long target without an error and adds no terminator, so a result that
    // fills the buffer may be incomplete. With 4096 bytes, a length of 4095 is accepted, while
    // 4096 leads to another try with 8192.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(length));
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

int make_link_at(const char* target, int folder, const char* name) {
  if (!allowed("make_link_at")) return -1;
  return ::symlinkat(target, folder, name);
}

int change_mode(int fd, mode_t mode) {
  if (!allowed("change_mode")) return -1;
  return ::fchmod(fd, mode);
}

// May return fewer bytes than asked for, and 0 at the end of the file, so callers have to loop;
// write_some can fall short too.
ssize_t read_some(int fd, void* buffer, std::size_t size) {
  if (!allowed("read_some")) return -1;
  return ::read(fd, buffer, size);
}

ssize_t write_some(int fd, const void* buffer, std::size_t size) {
  if (!allowed("write_some")) return -1;
  return ::write(fd, buffer, size);
}

// The null offsets make the kernel use and advance both descriptors' own positions, so repeated
// calls continue where the last one stopped.
ssize_t copy_range(int from, int to, std::size_t size) {
  if (!allowed("copy_range")) return -1;
  return ::copy_file_range(from, nullptr, to, nullptr, size, 0);
}

int sync(int fd) {
  if (!allowed("sync")) return -1;
  return ::fsync(fd);
}

support::DirectoryListing list(int folder) {
  if (!allowed("list")) return nullptr;
  return support::list_open_folder(folder);
}

#ifdef PELMOR_TEST_HOOKS
void failpoint(std::string_view name) {
  // The callback is copied under the lock and run after its release. It may itself use these
  // wrappers or set a new plan, which would deadlock on the mutex if it were still held.
  std::function<void()> pause;
  {
    std::unique_lock lock(plan_mutex);
    // SIGKILL lets no destructor or cleanup run, so the files stay exactly as they are at this
    // point.
    if (plan.kill_at == name) ::raise(SIGKILL);
    if (plan.pause_at == name) pause = plan.on_pause;
  }
  if (pause) pause();
}

void set_fault_plan(FaultPlan next) {
  std::unique_lock lock(plan_mutex);
  plan = std::move(next);
  // Restarts the numbering, so fail_call 1 means the first matching call after this one.
  calls = 0;
}

void clear_fault_plan() { set_fault_plan({}); }

#else
void failpoint(std::string_view) {}
#endif

}  // namespace pelmor::git::local_copy::copy_fs
