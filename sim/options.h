#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace tarn::sim {

// tarn-sim's command line.
struct Options {
  std::string address = "127.0.0.2";
  int port = 80;
  int identity_port = 9527;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<int64_t> token_lifetime;    // seconds
  std::optional<int64_t> refresh_lifetime;  // seconds
  std::optional<int64_t> operation_ms;
  std::string scenario;
  int devices = 0;
  bool log = false;
  std::string portal;
  uint64_t seed = 1;
  bool help = false;
};

// Parses the arguments after the program name; "--name value" and "--name=value" both work.
Result<Options> ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace tarn::sim
