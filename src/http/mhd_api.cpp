/*
 * Resolves the libmicrohttpd functions the server uses from the shared library at run time and
 * caches the outcome for the whole process. loadMhdApi opens the library and fills an MhdApi with
 * one dlsym lookup per function, giving up at the first missing symbol. Mhd runs that load once
 * under std::call_once and hands every caller a pointer into the same heap-held result, or that
 * result's error.
 */
#include "http/mhd_api.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace tarn::http {

namespace {

Error mhdLoadError(const char* reason) {
  return Error(std::string("loading libmicrohttpd: ") +
               (reason != nullptr ? reason : "unknown error"));
}

template <typename F>
bool resolveMhd(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(lib, name));
  return out != nullptr;
}

Result<MhdApi> loadMhdApi(const char* library) {
  void* lib = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
  if (lib == nullptr) return Fail(mhdLoadError(dlerror()));
  MhdApi api{};
  // The && chain stops at the first missing symbol, so dlerror still describes that lookup when it
  // is read below.
  bool ok = resolveMhd(lib, "MHD_start_daemon", api.start_daemon) &&
            resolveMhd(lib, "MHD_quiesce_daemon", api.quiesce_daemon) &&
            resolveMhd(lib, "MHD_stop_daemon", api.stop_daemon) &&
            resolveMhd(lib, "MHD_get_connection_values", api.get_connection_values) &&
            resolveMhd(lib, "MHD_get_connection_info", api.get_connection_info) &&
            resolveMhd(lib, "MHD_create_response_from_buffer", api.create_response_from_buffer) &&
            resolveMhd(lib, "MHD_add_response_header", api.add_response_header) &&
            resolveMhd(lib, "MHD_queue_response", api.queue_response) &&
            resolveMhd(lib, "MHD_destroy_response", api.destroy_response);
  if (!ok) {
    // dlerror is read before dlclose, since a later dl call could replace the pending message.
    Error err = mhdLoadError(dlerror());
    dlclose(lib);
    return Fail(std::move(err));
  }
  // Stays loaded for the rest of the process: connection threads may outlive any one caller.
  return api;
}

}  // namespace

Result<const MhdApi*> Mhd() {
  static std::once_flag once;
  // Held through a pointer that nothing deletes, so the table outlives static destruction while
  // connection threads may still call through it.
  static Result<MhdApi>* loaded = nullptr;
  std::call_once(once, [] { loaded = new Result<MhdApi>(loadMhdApi("libmicrohttpd.so.12")); });
  if (!*loaded) return Fail(loaded->error());
  return &**loaded;
}

}  // namespace tarn::http
