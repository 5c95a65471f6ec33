/*
 * Checks DescriptorBuffer, a stream buffer that writes to a file descriptor. Output waits in the
 * buffer until a flush, unless the buffer is line-buffered, in which case a finished line is
 * written at once. After a failed write the buffer keeps the errno it saw, and later output fails
 * with that same error.
 */
#include "output/descriptor_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace tarn::output {
namespace {

// Reads from offset 0 with pread, which leaves the descriptor's file offset alone so the buffer's
// later writes still append; a failed or empty read gives an empty string.
std::string contents(int fd) {
  std::string text(1 << 20, '\0');
  ssize_t n = pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

TEST(DescriptorBufferTest, WritesEverythingAndLinesAtOnceOnATerminal) {
  testsupport::ScratchDir dir;
  for (bool line_buffered : {false, true}) {
    std::string path = dir.Path() + (line_buffered ? "/lines" : "/blocks");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
      DescriptorBuffer buffer(fd, line_buffered);
      std::ostream out(&buffer);
      out << "first\n";
      // A line reaches a terminal at once; other output waits for the buffer or a flush.
      EXPECT_EQ(contents(fd), line_buffered ? "first\n" : "") << line_buffered;
      // The 200000-byte run and the unterminated "last" must both arrive whole and in order once
      // the stream is flushed.
      out << std::string(200000, 'x') << "\nlast";
      out.flush();
      EXPECT_TRUE(out.good());
      EXPECT_EQ(buffer.Error(), 0);
    }
    // Checked after the buffer is destroyed, while the descriptor is still open for this read.
    EXPECT_EQ(contents(fd), "first\n" + std::string(200000, 'x') + "\nlast") << line_buffered;
    close(fd);
  }
}

TEST(DescriptorBufferTest, AFailedWriteIsRememberedWithItsReason) {
  struct Case {
    const char* name;
    int fd;
    int error;
  };
  // Every write to /dev/full fails with ENOSPC.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // Closing the duplicate leaves a descriptor number that is no longer open, so writes to it fail
  // with EBADF.
  int closed = dup(full);
  close(closed);
  for (const Case& c : {Case{"full device", full, ENOSPC}, Case{"closed", closed, EBADF}}) {
    DescriptorBuffer buffer(c.fd, false);
    std::ostream out(&buffer);
    out << "some output\n";
    out.flush();
    EXPECT_FALSE(out.good()) << c.name;
    EXPECT_EQ(buffer.Error(), c.error) << c.name;
    // Later output is dropped and keeps failing.
    out.clear();
    out << std::string(100000, 'y');
    out.flush();
    EXPECT_FALSE(out.good()) << c.name;
    EXPECT_EQ(buffer.Error(), c.error) << c.name;
  }
  close(full);
}

}  // namespace
}  // namespace tarn::output
