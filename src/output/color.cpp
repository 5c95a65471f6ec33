#include "output/color.h"

#include <atomic>
#include <cstdlib>
#include <functional>

#include "output/streams.h"

namespace tarn::output {

namespace {

constexpr int kUndecided = -1;
std::atomic<int> color_state{kUndecided};

// A colour function for one start sequence (without its escape character).
std::function<std::string(std::string_view)> wrap(std::string_view start) {
  std::string prefix = "\x1b" + std::string(start);
  return [prefix](std::string_view text) {
    if (!ColorEnabled()) return std::string(text);
    std::string out = prefix;
    out.append(text);
    out += "\x1b[0m";
    return out;
  };
}

const auto green = wrap("[32m");
const auto red = wrap("[31m");
const auto yellow = wrap("[33m");
const auto grey = wrap("[90m");
const auto bold = wrap("[1m");

}  // namespace

bool DecideColor(bool out_is_terminal, const char* no_color) {
  return out_is_terminal && (no_color == nullptr || *no_color == '\0');
}

bool ColorEnabled() {
  int state = color_state.load(std::memory_order_acquire);
  if (state == kUndecided) {
    int decided = DecideColor(Current().out_is_terminal, std::getenv("NO_COLOR")) ? 1 : 0;
    // The first decision wins, so every caller sees the same answer.
    color_state.compare_exchange_strong(state, decided, std::memory_order_acq_rel);
    state = color_state.load(std::memory_order_acquire);
  }
  return state == 1;
}

void SetColorEnabled(bool enabled) {
  color_state.store(enabled ? 1 : 0, std::memory_order_release);
}

std::string Green(std::string_view text) { return green(text); }
std::string Red(std::string_view text) { return red(text); }
std::string Yellow(std::string_view text) { return yellow(text); }
std::string Grey(std::string_view text) { return grey(text); }
std::string Bold(std::string_view text) { return bold(text); }

}  // namespace tarn::output
