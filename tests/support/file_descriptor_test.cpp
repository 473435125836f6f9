#include "file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace pelmor::support {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A pipe whose write end the test hands to a FileDescriptor: the read end sees end of file exactly
// when every copy of the write end is closed, so a descriptor closed twice or never shows.
class Pipe : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    reader_ = FileDescriptor(ends[0]);
    writer_ = ends[1];
  }
  bool writer_closed() const {
    char byte;
    return ::read(reader_.get(), &byte, 1) == 0;
  }

  FileDescriptor reader_;
  int writer_ = -1;
};

TEST_F(Pipe, TheDescriptorIsClosedWhenItsOwnerGoes) {
  {
    const FileDescriptor owner(writer_);
    EXPECT_TRUE(owner.is_open());
    EXPECT_FALSE(writer_closed());
  }
  EXPECT_TRUE(writer_closed());
}

TEST_F(Pipe, MovingHandsOverOwnershipAndClosesOnlyOnce) {
  FileDescriptor first(writer_);
  FileDescriptor second(std::move(first));
  EXPECT_FALSE(first.is_open());
  EXPECT_EQ(second.get(), writer_);

  FileDescriptor third;
  third = std::move(second);
  EXPECT_FALSE(second.is_open());
  EXPECT_FALSE(writer_closed());
  third = FileDescriptor();
  EXPECT_TRUE(writer_closed());
  EXPECT_FALSE(is_open(writer_));
}

TEST_F(Pipe, ResetClosesTheOldDescriptorAndReleaseKeepsItOpen) {
  FileDescriptor owner(writer_);
  const int copy = ::dup(writer_);
  ASSERT_GE(copy, 0);
  owner.reset(copy);
  EXPECT_FALSE(is_open(writer_));
  EXPECT_TRUE(is_open(copy));

  // Resetting to the descriptor already held must not close it.
  owner.reset(copy);
  EXPECT_TRUE(is_open(copy));

  EXPECT_EQ(owner.release(), copy);
  owner.reset();
  EXPECT_TRUE(is_open(copy));
  EXPECT_FALSE(writer_closed());
  ::close(copy);
  EXPECT_TRUE(writer_closed());
}

TEST_F(Pipe, CloseAnswersTheResultAndLeavesNothingToCloseAgain) {
  FileDescriptor owner(writer_);
  EXPECT_EQ(owner.close(), 0);
  EXPECT_FALSE(owner.is_open());
  EXPECT_TRUE(writer_closed());
  EXPECT_EQ(owner.close(), 0);
}

TEST(FileDescriptor, AFailedOpenIsHeldAsClosed) {
  FileDescriptor failed(::open("/nonexistent/pelmor", O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(failed.is_open());
  EXPECT_EQ(failed.close(), 0);
}

TEST(FileDescriptor, AFailingCloseIsReported) {
  // A descriptor closed behind the owner's back: close() must say so rather than claim success.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  FileDescriptor owner(ends[1]);
  ::close(ends[1]);
  errno = 0;
  EXPECT_EQ(owner.close(), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace pelmor::support
