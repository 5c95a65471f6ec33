#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>

namespace tarn::output {

// A buffered output stream buffer over a file descriptor that remembers why writing failed, so
// that the program can end with "write error: <reason>" instead of a silent success (a full
// disk, a closed descriptor). Output bound for a terminal is written at every newline, like a
// line-buffered stdio stream; otherwise when the buffer is full and on flush. After the first
// failed write everything later is dropped, and every flush reports the failure.
class DescriptorBuffer : public std::streambuf {
 public:
  DescriptorBuffer(int fd, bool line_buffered);
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
  ~DescriptorBuffer() override;

  // The errno of the first failed write; 0 while every write succeeded.
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // Writes out what the buffer holds; false once a write has failed.
  bool drain();
  // Writes out [next, end); false once a write has failed.
  bool writeAll(const char* next, const char* end);

  int fd_;
  bool line_buffered_;
  // Left uninitialised: a page of it is touched only when output reaches it.
  std::unique_ptr<char[]> buffer_;
  int error_ = 0;
};

}  // namespace tarn::output
