/*
 * Opens libarchive with dlopen at first use and fills a table of function pointers from it by
 * symbol name. Libarchive keeps that one result, table or error, for the rest of the process. load
 * resolves each symbol in turn and stops at the first missing one, closing the library again so
 * that a failed load keeps no handle open.
 */
#include "archive/libarchive_api.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace tarn::archive {

namespace {

Error loadError(const char* reason) {
  return Error(std::string("loading libarchive: ") +
               (reason != nullptr ? reason : "unknown error"));
}

// Casts the dlsym result to the pointer type of the field it fills and reports whether the symbol
// was found.
template <typename F>
bool resolve(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(lib, name));
  return out != nullptr;
}

Result<LibarchiveApi> load(const char* library) {
  void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return Fail(loadError(dlerror()));
  LibarchiveApi api{};
  bool ok = resolve(lib, "archive_read_new", api.read_new) &&
            resolve(lib, "archive_read_support_filter_gzip", api.read_support_filter_gzip) &&
            resolve(lib, "archive_read_support_format_tar", api.read_support_format_tar) &&
            resolve(lib, "archive_read_open_memory", api.read_open_memory) &&
            resolve(lib, "archive_read_open_fd", api.read_open_fd) &&
            resolve(lib, "archive_read_next_header", api.read_next_header) &&
            resolve(lib, "archive_read_data", api.read_data) &&
            resolve(lib, "archive_read_free", api.read_free) &&
            resolve(lib, "archive_filter_code", api.filter_code) &&
            resolve(lib, "archive_error_string", api.error_string) &&
            resolve(lib, "archive_entry_pathname", api.entry_pathname) &&
            resolve(lib, "archive_entry_filetype", api.entry_filetype) &&
            resolve(lib, "archive_entry_hardlink", api.entry_hardlink) &&
            resolve(lib, "archive_entry_size", api.entry_size);
  // dlerror is read before dlclose, whose own outcome could replace the message.
  if (!ok) {
    Error err = loadError(dlerror());
    dlclose(lib);
    return Fail(std::move(err));
  }
  return api;
}

}  // namespace

Result<const LibarchiveApi*> Libarchive() {
  // Never freed: the table is used until the process exits.
  static std::once_flag once;
  static const Result<LibarchiveApi>* loaded = nullptr;
  // call_once makes concurrent first callers wait for a single load; a failed load is kept as
  // well, so it is never retried.
  std::call_once(once, [] { loaded = new Result<LibarchiveApi>(load("libarchive.so.13")); });
  if (!*loaded) return Fail(loaded->error());
  return &**loaded;
}

}  // namespace tarn::archive
