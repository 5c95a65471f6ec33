// Host texts from the command line, the environment and the configuration file, the URLs built
// from them, and the same texts as proxy settings in curl's error messages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/host.h"
#include "http/proxy.h"
#include "http/url.h"
#include "identity/info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes are the port an identity document announces.
  tarn::identity::Info info;
  info.Port = data[0] << 8 | data[1];
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  auto normal = tarn::config::NormalizeHost(text);
  (void)tarn::config::Hostname(text);
  (void)tarn::http::RedactURL(text);
  auto with_port = tarn::config::HostWithDiscoveredPort(text, &info);
  if (normal) {
    // A normalised host is a URL, and normalising it again changes nothing.
    auto url = tarn::http::ParseURL(*normal);
    if (!url) __builtin_trap();
    auto twice = tarn::config::NormalizeHost(*normal);
    if (!twice || *twice != *normal) __builtin_trap();
    // A host that carries a password never shows it once redacted. The same text may stand
    // in the path (":s@" in "/a:s@b"), so the redacted URL's own user information is checked.
    if (url->password && !url->password->empty() && *url->password != "xxxxx") {
      auto redacted = tarn::http::ParseURL(tarn::http::RedactURL(*normal));
      if (!redacted || redacted->password != "xxxxx") __builtin_trap();
    }
  }
  if (with_port) (void)tarn::http::ParseURL(*with_port);

  // As a proxy setting that curl quotes in an error, the text keeps no password: its
  // ":password@" is gone (a password without "x", which could match the "xxxxx" put in).
  auto proxy = tarn::http::ParseURL(text);
  if (proxy && proxy->password && !proxy->password->empty() &&
      proxy->password->find('x') == std::string::npos) {
    std::string shown =
        tarn::http::ScrubProxy("Unsupported proxy syntax in '" + std::string(text) + "'", text);
    if (shown.find(":" + *proxy->password + "@") != std::string::npos) __builtin_trap();
  }
  return 0;
}
