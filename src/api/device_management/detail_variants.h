/*
 * Declares the five kind-specific detail records, each paired with a JSONMembers table that maps
 * JSON member names to fields. Members marked Required use plain field types, and members marked
 * Optional use std::optional. Every record has a Type field fed from the "type" member, and the
 * constants below hold the Type value that names each variant. Adding a member means adding both
 * the field and its table entry. In every table, the entries are in alphabetical order of JSON
 * name, matching the field order.
 */
#pragma once

// The kind-specific detail variants, read from a DeviceDetail whose Type names them:
//   auto cpu = ConvertJSON<CpuDetail>(detail);

#include <cstdint>
#include <optional>
#include <string>

#include "api/device_management/enums.h"
#include "api/device_management/json.h"

namespace tarn::api::device_management {

// Example: a DeviceDetail whose Type is "cpu" is the one to read with ConvertJSON<CpuDetail>, per
// the usage shown above.
inline constexpr std::string_view CpuDetailTypeCpu = "cpu";
inline constexpr std::string_view GpuDetailTypeGpu = "gpu";
inline constexpr std::string_view NicDetailTypeNic = "nic";
inline constexpr std::string_view MemoryDetailTypeMemory = "memory";
inline constexpr std::string_view BackplaneDetailTypeBackplane = "backplane";

// Cores, PackageId and Threads are plain int64_t, matching their Required entries. The = 0
// initialisers matter only for a record built in code, not decoded.
struct CpuDetail {
  std::optional<std::string> Architecture{};
  int64_t Cores = 0;
  std::optional<int64_t> MaxFrequencyMhz{};
  std::optional<std::string> Model{};
  int64_t PackageId = 0;
  int64_t Threads = 0;
  CpuDetailType Type{};
  std::optional<std::string> Vendor{};
};

// The Tag argument only selects this overload for CpuDetail, so each record gets its own
// JSONMembers.
constexpr auto JSONMembers(codec::Tag<CpuDetail>) {
  using R = CpuDetail;
  return codec::Record<R>("CpuDetail",                                        //
                          codec::Optional("architecture", &R::Architecture),  //
                          codec::Required("cores", &R::Cores),
                          codec::Optional("max_frequency_mhz", &R::MaxFrequencyMhz),
                          codec::Optional("model", &R::Model),           //
                          codec::Required("package_id", &R::PackageId),  //
                          codec::Required("threads", &R::Threads),       //
                          codec::Required("type", &R::Type),             //
                          codec::Optional("vendor", &R::Vendor));
}

// DeviceId, PciAddress and VendorId are required strings; Driver, MemoryBytes, Model and Vendor
// may be missing.
struct GpuDetail {
  std::string DeviceId{};  // the hardware device id
  std::optional<std::string> Driver{};
  std::optional<int64_t> MemoryBytes{};
  std::optional<std::string> Model{};
  std::string PciAddress{};
  GpuDetailType Type{};
  std::optional<std::string> Vendor{};
  std::string VendorId{};
};

// "device_id" here is the hardware id named in the field comment, not a Device's Id.
constexpr auto JSONMembers(codec::Tag<GpuDetail>) {
  using R = GpuDetail;
  return codec::Record<R>("GpuDetail",                                       //
                          codec::Required("device_id", &R::DeviceId),        //
                          codec::Optional("driver", &R::Driver),             //
                          codec::Optional("memory_bytes", &R::MemoryBytes),  //
                          codec::Optional("model", &R::Model),               //
                          codec::Required("pci_address", &R::PciAddress),    //
                          codec::Required("type", &R::Type),                 //
                          codec::Optional("vendor", &R::Vendor),             //
                          codec::Required("vendor_id", &R::VendorId));
}

// Only Interface and Type are required; every other NIC member is std::optional.
struct NicDetail {
  std::optional<std::string> BusAddress{};
  std::optional<std::string> Driver{};
  std::optional<NicDetailDuplex> Duplex{};  // "unknown" means no information
  std::string Interface{};
  std::optional<std::string> Mac{};
  std::optional<int64_t> Mtu{};
  std::optional<std::string> Product{};
  NicDetailType Type{};
  std::optional<std::string> Vendor{};
  std::optional<bool> Wireless{};
};

// Wireless is std::optional<bool>, so an absent member stays distinct from false.
constexpr auto JSONMembers(codec::Tag<NicDetail>) {
  using R = NicDetail;
  return codec::Record<R>("NicDetail",                                     //
                          codec::Optional("bus_address", &R::BusAddress),  //
                          codec::Optional("driver", &R::Driver),           //
                          codec::Optional("duplex", &R::Duplex),           //
                          codec::Required("interface", &R::Interface),     //
                          codec::Optional("mac", &R::Mac),                 //
                          codec::Optional("mtu", &R::Mtu),                 //
                          codec::Optional("product", &R::Product),         //
                          codec::Required("type", &R::Type),               //
                          codec::Optional("vendor", &R::Vendor),           //
                          codec::Optional("wireless", &R::Wireless));
}

// TotalBytes is the only required number; the other counts and MemoryType may be missing.
struct MemoryDetail {
  std::optional<std::string> MemoryType{};
  std::optional<int64_t> Modules{};
  std::optional<int64_t> Slots{};
  std::optional<int64_t> SpeedMts{};
  int64_t TotalBytes = 0;
  MemoryDetailType Type{};
};

// Each member except total_bytes and type maps to a std::optional field.
constexpr auto JSONMembers(codec::Tag<MemoryDetail>) {
  using R = MemoryDetail;
  return codec::Record<R>("MemoryDetail",                                  //
                          codec::Optional("memory_type", &R::MemoryType),  //
                          codec::Optional("modules", &R::Modules),         //
                          codec::Optional("slots", &R::Slots),             //
                          codec::Optional("speed_mts", &R::SpeedMts),      //
                          codec::Required("total_bytes", &R::TotalBytes),  //
                          codec::Required("type", &R::Type));
}

// Every member is Required, so no field here is std::optional. Address is kept as a string, while
// Bus is an integer.
struct BackplaneDetail {
  std::string Address{};   // I2C address
  int64_t Bus = 0;         // I2C bus number
  std::string DeviceId{};  // the hardware device id
  std::string FirmwareVersion{};
  std::string HardwareVersion{};
  BackplaneDetailType Type{};
  std::string VendorId{};
};

constexpr auto JSONMembers(codec::Tag<BackplaneDetail>) {
  using R = BackplaneDetail;
  // Because all seven entries are Required, this table has no Optional entry to fall back on.
  return codec::Record<R>("BackplaneDetail",                                         //
                          codec::Required("address", &R::Address),                   //
                          codec::Required("bus", &R::Bus),                           //
                          codec::Required("device_id", &R::DeviceId),                //
                          codec::Required("firmware_version", &R::FirmwareVersion),  //
                          codec::Required("hardware_version", &R::HardwareVersion),  //
                          codec::Required("type", &R::Type),                         //
                          codec::Required("vendor_id", &R::VendorId));
}

}  // namespace tarn::api::device_management
