#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Points standard output at another file for one case and puts it back.
class StdoutRedirect {
public:
  explicit StdoutRedirect(int fd) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(fd, STDOUT_FILENO);
  }
  ~StdoutRedirect() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;

private:
  int saved_;
};

}  // namespace

// A program started from a desktop launcher writes to /dev/null, a pipe or a
// journal, where nobody sees an error line: only a terminal counts as a console.
TEST(Console, OnlyATerminalCountsAsAConsole) {
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  {
    StdoutRedirect redirect(devNull);
    EXPECT_FALSE(platform::attachConsole());
  }
  close(devNull);

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    StdoutRedirect redirect(pipeEnds[1]);
    EXPECT_FALSE(platform::attachConsole());
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);

  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  {
    StdoutRedirect redirect(terminal);
    EXPECT_TRUE(platform::attachConsole());
  }
  close(terminal);
  close(master);
}
