#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "core/error.h"

namespace tarn::archive {

// The libarchive functions tarn calls, resolved from libarchive.so.13 at run time. Only the
// headers are compiled in: libarchive and its many dependencies are loaded only by the commands
// that read an archive, so that every other command starts fast.
struct LibarchiveApi {
  decltype(&archive_read_new) read_new;
  decltype(&archive_read_support_filter_gzip) read_support_filter_gzip;
  decltype(&archive_read_support_format_tar) read_support_format_tar;
  decltype(&archive_read_open_memory) read_open_memory;
  decltype(&archive_read_open_fd) read_open_fd;
  decltype(&archive_read_next_header) read_next_header;
  decltype(&archive_read_data) read_data;
  decltype(&archive_read_free) read_free;
  decltype(&archive_filter_code) filter_code;
  decltype(&archive_error_string) error_string;
  decltype(&archive_entry_pathname) entry_pathname;
  decltype(&archive_entry_filetype) entry_filetype;
  decltype(&archive_entry_hardlink) entry_hardlink;
  decltype(&archive_entry_size) entry_size;
};

// Loads libarchive on first call (thread-safe); later calls return the same table, or the same
// error ("loading libarchive: <reason>").
Result<const LibarchiveApi*> Libarchive();

}  // namespace tarn::archive
