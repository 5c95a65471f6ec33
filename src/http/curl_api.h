#pragma once

#include <curl/curl.h>

#include "core/error.h"

namespace tarn::http {

// The libcurl functions tarn calls, resolved from libcurl.so.4 at run time. Only curl's headers
// are compiled in: a command that never makes a request never loads the library or its
// dependencies.
struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_reset) easy_reset;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_url) url;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_strerror) url_strerror;
  decltype(&curl_free) free;
};

// Loads libcurl and initialises it on first call (thread-safe); later calls return the same
// table, or the same error ("loading libcurl: <reason>") when loading failed.
Result<const CurlApi*> Curl();

// Loads the named library and resolves the table without caching or initialising it; Curl()
// uses it with "libcurl.so.4". Exposed so that a failed load can be tested.
Result<CurlApi> LoadCurlApi(const char* library);

}  // namespace tarn::http
