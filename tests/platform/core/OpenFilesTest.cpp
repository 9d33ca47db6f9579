#include "platform/core/OpenFiles.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace jx::test {
namespace {

// The room under the open-file limit, as the system counts it: each file opened takes one, and
// once none is left the next open fails.
TEST(OpenFiles, SpareHandlesAreTheRoomUnderTheLimit) {
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = 48;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const int spare = platform::SpareFileHandles();
  std::vector<int> opened;
  for (int i = 0; i < 5; ++i) opened.push_back(::dup(0));
  const int fewer = platform::SpareFileHandles();
  for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) opened.push_back(fd);
  const int none = platform::SpareFileHandles();
  for (const int fd : opened) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_GT(spare, 5);
  EXPECT_LT(spare, 48);
  EXPECT_EQ(fewer, spare - 5);
  EXPECT_EQ(static_cast<int>(opened.size()), spare);
  EXPECT_EQ(none, 0);
  EXPECT_GE(platform::SpareFileHandles(), spare);  // all given back, the old limit again
}

}  // namespace
}  // namespace jx::test
