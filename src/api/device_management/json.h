#pragma once

// The codec functions, visible in this namespace so that ToJSON(record) and
// device_management::FromJSON<Device>(document) work for every record here.
#include "api/codec/json_codec.h"

namespace tarn::api::device_management {

using codec::ConvertJSON;
using codec::FromJSON;
using codec::FromJSONText;
using codec::StreamJSON;
using codec::ToJSON;
using codec::ToJSONText;

// Any JSON object: member name to generic value (numbers as doubles), keys in byte order.
using Object = codec::Object;

}  // namespace tarn::api::device_management
