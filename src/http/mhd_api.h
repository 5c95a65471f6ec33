#pragma once

#include <microhttpd.h>

#include "core/error.h"

namespace tarn::http {

// The libmicrohttpd functions the exporter's server calls, resolved from libmicrohttpd.so.12 at
// run time like libcurl: only its header is compiled in, and no other command loads it.
struct MhdApi {
  decltype(&MHD_start_daemon) start_daemon;
  decltype(&MHD_quiesce_daemon) quiesce_daemon;
  decltype(&MHD_stop_daemon) stop_daemon;
  decltype(&MHD_get_connection_values) get_connection_values;
  decltype(&MHD_get_connection_info) get_connection_info;
  decltype(&MHD_create_response_from_buffer) create_response_from_buffer;
  decltype(&MHD_add_response_header) add_response_header;
  decltype(&MHD_queue_response) queue_response;
  decltype(&MHD_destroy_response) destroy_response;
};

// Loads libmicrohttpd on first call (thread-safe); later calls return the same table, or the
// same error ("loading libmicrohttpd: <reason>").
Result<const MhdApi*> Mhd();

}  // namespace tarn::http
