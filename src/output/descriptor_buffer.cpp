/*
 * Implements a std::streambuf whose put area is one heap buffer. overflow and xsputn fill it, and
 * drain hands the filled part to writeAll and then resets the area. error_ is set by the first
 * failed write and stays set, so writeAll writes nothing after that and every later drain,
 * overflow, xsputn and sync reports failure.
 */
#include "output/descriptor_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarn::output {

namespace {
// As stdio buffers a file or pipe: larger saves few system calls and costs page faults.
constexpr size_t kBufferSize = 8 * 1024;
}  // namespace

DescriptorBuffer::DescriptorBuffer(int fd, bool line_buffered)
    : fd_(fd), line_buffered_(line_buffered), buffer_(new char[kBufferSize]) {
  // The put area spans the whole buffer; the stream calls overflow once it is full.
  setp(buffer_.get(), buffer_.get() + kBufferSize);
}

// Writes out what remains when the stream was never flushed; a failure here is only recorded in
// error_.
DescriptorBuffer::~DescriptorBuffer() { drain(); }

bool DescriptorBuffer::writeAll(const char* next, const char* end) {
  while (error_ == 0 && next < end) {
    ssize_t written = ::write(fd_, next, static_cast<size_t>(end - next));
    if (written < 0) {
      // A write interrupted by a signal is retried; after a short write the loop continues from
      // where it stopped.
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    next += written;
  }
  return error_ == 0;
}

bool DescriptorBuffer::drain() {
  writeAll(pbase(), pptr());
  // Reset even after a failure, so output that failed to write is dropped rather than retried.
  setp(buffer_.get(), buffer_.get() + kBufferSize);
  return error_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type ch) {
  if (!drain()) return traits_type::eof();
  // overflow(eof) only asks for a flush; not_eof reports that it succeeded.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  if (line_buffered_ && traits_type::to_char_type(ch) == '\n' && !drain()) {
    return traits_type::eof();
  }
  return ch;
}

std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize count) {
  if (error_ != 0) return 0;
  // A piece as large as the buffer goes out in one write, after what the buffer holds.
  if (static_cast<size_t>(count) >= kBufferSize) {
    if (!drain() || !writeAll(text, text + count)) return 0;
    return count;
  }
  std::streamsize done = 0;
  while (done < count) {
    std::streamsize room = epptr() - pptr();
    // room is 0 only when the buffer is full, which drain empties.
    if (room == 0) {
      if (!drain()) return done;
      continue;
    }
    std::streamsize chunk = std::min(room, count - done);
    std::memcpy(pptr(), text + done, static_cast<size_t>(chunk));
    pbump(static_cast<int>(chunk));
    done += chunk;
  }
  // A newline anywhere in the piece drains the whole buffer, including any text after that
  // newline.
  if (line_buffered_ && std::memchr(text, '\n', static_cast<size_t>(count)) != nullptr &&
      !drain()) {
    return done;
  }
  return done;
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

}  // namespace tarn::output
