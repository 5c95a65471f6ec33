#pragma once

#include "http/curl_api.h"

namespace tarn::http {

// Borrows a curl handle for one request and gives it back reset when it goes out of scope.
//
// Each thread keeps one handle per TLS verification setting. A handle keeps its connection
// cache across curl_easy_reset, so every request of a thread to a host reuses the connection
// the previous one left open. When the thread's handle is already lent out (a request made
// while another is in flight on the same thread), a fresh handle is made and cleaned up after.
class HandleLease {
 public:
  HandleLease(const CurlApi& api, bool insecure);
  ~HandleLease();
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;

  // nullptr when curl could not make a handle.
  CURL* get() const { return handle_; }

 private:
  const CurlApi& api_;
  int slot_;
  CURL* handle_ = nullptr;
  bool pooled_ = false;
};

}  // namespace tarn::http
