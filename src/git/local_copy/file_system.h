#pragma once
// Every file-system call of the local copy goes through here, so that a test build can make any
// one of them fail (the Nth call, with a chosen errno, or by throwing) and can pause or kill the
// process at named points of the copy. The calls answer as the system calls they wrap do: -1 (or
// null) with errno set.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/folder_below.h"

namespace pelmor::git::local_copy::copy_fs {

int open_at(int folder, const char* name, int flags, mode_t mode = 0);
int make_folder_at(int folder, const char* name, mode_t mode);
int status_at(int folder, const char* name, struct stat* status, int flags);
int status_of(int fd, struct stat* status);
int remove_at(int folder, const char* name, int flags);
// renameat2 with `flags` (RENAME_NOREPLACE: what is at `to` is never replaced).
int rename_at(int from_folder, const char* from, int to_folder, const char* to, unsigned flags);
// The link's target text in `target`; 0 or -1.
int read_link_at(int folder, const char* name, std::string& target);
int make_link_at(const char* target, int folder, const char* name);
int change_mode(int fd, mode_t mode);
ssize_t read_some(int fd, void* buffer, std::size_t size);
ssize_t write_some(int fd, const void* buffer, std::size_t size);
// copy_file_range of at most `size` bytes from the current offsets.
ssize_t copy_range(int from, int to, std::size_t size);
int sync(int fd);
support::DirectoryListing list(int folder);

// A named point of the copy ("scan", "copy", "move-out", "move-in", "rollback", and one per phase)
// where a test build may pause or end the process; nothing in the shipped program.
void failpoint(std::string_view name);

#ifdef PELMOR_TEST_HOOKS
// What the test build does to the calls above; the default does nothing.
struct FaultPlan {
  std::uint64_t fail_call = 0;   // the number (from 1) of the first counted call that fails; 0: none
  std::uint64_t fail_count = 1;  // how many counted calls from there on fail
  std::string call_name{};       // only calls of this name count ("rename_at", ...); empty: every call
  int error = 5;                 // errno of the failing call (EIO)
  bool throws = false;           // the failing call throws std::runtime_error instead
  std::string pause_at{};        // at this failpoint, on_pause runs (every time it is passed)
  std::function<void()> on_pause{};
  std::string kill_at{};  // at this failpoint the process ends by SIGKILL
};
void set_fault_plan(FaultPlan plan);
void clear_fault_plan();
#endif

}  // namespace pelmor::git::local_copy::copy_fs
