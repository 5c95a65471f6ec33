#include "http/handle_pool.h"

namespace tarn::http {

namespace {

// The thread's reusable handles, one per TLS verification setting, cleaned up when the
// thread ends.
struct ThreadHandles {
  const CurlApi* api = nullptr;
  CURL* handle[2] = {nullptr, nullptr};
  bool busy[2] = {false, false};
  ~ThreadHandles() {
    if (api == nullptr) return;  // no request was made on this thread
    for (CURL* h : handle) {
      if (h != nullptr) api->easy_cleanup(h);
    }
  }
};

ThreadHandles& threadHandles() {
  thread_local ThreadHandles handles;
  return handles;
}

}  // namespace

HandleLease::HandleLease(const CurlApi& api, bool insecure) : api_(api), slot_(insecure ? 1 : 0) {
  ThreadHandles& t = threadHandles();
  t.api = &api;
  if (!t.busy[slot_]) {
    if (t.handle[slot_] == nullptr) t.handle[slot_] = api.easy_init();
    if (t.handle[slot_] != nullptr) {
      t.busy[slot_] = true;
      handle_ = t.handle[slot_];
      pooled_ = true;
      return;
    }
  }
  handle_ = api.easy_init();
}

HandleLease::~HandleLease() {
  if (handle_ == nullptr) return;
  if (pooled_) {
    api_.easy_reset(handle_);
    threadHandles().busy[slot_] = false;
  } else {
    api_.easy_cleanup(handle_);
  }
}

}  // namespace tarn::http
