#pragma once
// An owned POSIX file descriptor, closed when its owner goes.

#include <utility>

namespace pelmor::support {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes `fd`, which may be negative (a failed open) and is then not closed.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Closes the held descriptor, if any, and takes `fd`.
  void reset(int fd = -1);
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes now and answers close()'s result (errno set on -1), so that a late write error, which
  // some file systems report only here, is seen. Answers 0 when nothing is held.
  int close();

 private:
  int fd_ = -1;
};

}  // namespace pelmor::support
