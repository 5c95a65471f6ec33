#pragma once

// The JSON codec of the wire records in one include: ToJSON, FromJSON, FromJSONText,
// ToJSONText, ConvertJSON, and the description helpers (Record, Required, Optional).
#include "api/codec/codec.h"
#include "api/codec/open_record.h"
#include "api/codec/read_ops.h"
#include "api/codec/record.h"
#include "api/codec/scalars.h"
