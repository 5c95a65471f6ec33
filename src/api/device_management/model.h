#pragma once

// Every record of the device-management service in one include.
#include "api/device_management/detail_variants.h"
#include "api/device_management/device.h"
#include "api/device_management/enums.h"
#include "api/device_management/event.h"
#include "api/device_management/operation.h"
#include "api/device_management/params.h"
#include "api/device_management/responses.h"
#include "api/device_management/settings.h"
#include "api/device_management/telemetry.h"
