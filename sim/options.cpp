/*
 * Turns tarn-sim's command-line arguments into an Options value and holds the usage text shown for
 * --help. ParseOptions walks the arguments once: it splits an inline "=value" off any "--"
 * argument, handles the two flags, and then takes a value for each valued option, either inline or
 * from the next argument. Integer values go through a from_chars helper that rejects partial or
 * out-of-range text, and the three duration options must also be positive. Both ports are
 * range-checked only after every argument has been read.
 */
#include "sim/options.h"

#include <algorithm>
#include <charconv>

namespace tarn::sim {

const char* const kUsage = R"(Usage: tarn-sim [options]

Simulates a TarnOS host (identity endpoint, user service, device management) on a loopback
address, or with --portal serves a directory as the distribution portal.

Options:
  --address ADDR           loopback address to listen on (default 127.0.0.2)
  --port N                 gateway port (default 80; 0 picks a free port)
  --identity-port N        identity endpoint port (default 9527)
  --user NAME              user name accepted at login
  --password TEXT          that user's password
  --token-lifetime SECS    access token lifetime (default 3600)
  --refresh-lifetime SECS  refresh token lifetime (default 86400)
  --operation-ms N         how long a command's operation runs (default 3000)
  --scenario FILE          YAML description of identity, users, devices and faults
  --devices N              grow the host to at least N devices
  --log                    log one line per request on stderr
  --portal DIR             portal mode: serve DIR on --port
  --seed N                 seed of the simulated telemetry (default 1)
  --help                   show this help
)";

namespace {

// Parses the whole of text as a T. Trailing characters (as in "80x"), an empty string, a leading
// '+', a minus sign for the unsigned seed, or a value outside T's range all fail with an error
// naming the option.
template <typename T>
Result<T> number(const std::string& name, const std::string& text) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return Fail(Error::Format("invalid value {} for {}", text, name));
  }
  return v;
}

}  // namespace

Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    // Only "--" arguments are split, at the first '=', so "--user=a=b" gives the value "a=b".
    // "-h=x" is not split and then fails as an unknown option.
    if (auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // --help only sets a flag and parsing goes on, so a bad option later on still makes the whole
    // parse fail.
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    if (name == "--log") {
      o.log = true;
      continue;
    }
    static const std::vector<std::string> kValued = {
        "--address",  "--port",           "--identity-port",    "--user",
        "--password", "--token-lifetime", "--refresh-lifetime", "--operation-ms",
        "--scenario", "--devices",        "--portal",           "--seed"};
    // Any name not in this list fails, and so does a bare positional argument.
    if (std::find(kValued.begin(), kValued.end(), name) == kValued.end()) {
      return Fail(Error::Format("unknown option {}", name));
    }
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return Fail(Error::Format("option {} needs a value", name));
    }
    // Parses into the target's own type. "--port 99999" fits an int and is rejected only by the
    // final range check, while a value beyond int's range fails here.
    auto set_int = [&](auto& target) -> Result<void> {
      using T = std::remove_reference_t<decltype(target)>;
      auto v = number<T>(name, value);
      if (!v) return Fail(v.error());
      target = *v;
      return Ok();
    };
    Result<void> r = Ok();
    if (name == "--address")
      o.address = value;
    else if (name == "--port")
      r = set_int(o.port);
    else if (name == "--identity-port")
      r = set_int(o.identity_port);
    else if (name == "--user")
      o.user = value;
    else if (name == "--password")
      o.password = value;
    else if (name == "--scenario")
      o.scenario = value;
    else if (name == "--portal")
      o.portal = value;
    else if (name == "--devices")
      r = set_int(o.devices);
    else if (name == "--seed")
      r = set_int(o.seed);
    else {
      // The three remaining options are read as int64_t and must be above zero. On a parse error v
      // stays 0 and is stored, but the error returned just below discards o.
      int64_t v = 0;
      r = set_int(v);
      if (r && v <= 0) r = Fail(Error::Format("{} must be positive", name));
      if (name == "--token-lifetime")
        o.token_lifetime = v;
      else if (name == "--refresh-lifetime")
        o.refresh_lifetime = v;
      else
        o.operation_ms = v;
    }
    if (!r) return Fail(r.error());
  }
  // Checked once after the loop, so when a port is given twice the last value counts. 0 passes and
  // asks for a free port.
  if (o.port < 0 || o.port > 65535 || o.identity_port < 0 || o.identity_port > 65535) {
    return Fail("ports must be between 0 and 65535");
  }
  return o;
}

}  // namespace tarn::sim
