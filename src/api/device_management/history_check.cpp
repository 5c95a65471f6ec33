#include "api/device_management/history_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "api/codec/reader.h"
#include "api/codec/scan.h"
#include "core/rfc3339.h"
#include "encode/float32_text.h"
#include "encode/json_writer.h"

namespace tarn::api::device_management {

namespace {

// Whether the N bytes at a and b are the same: for the short literals of a canonical list,
// compared as two words that may overlap instead of by a call to memcmp.
template <size_t N>
bool sameBytes(const char* a, const char* b) {
  if constexpr (N >= 8 && N <= 16) {
    uint64_t a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    std::memcpy(&a1, a, 8);
    std::memcpy(&b1, b, 8);
    std::memcpy(&a2, a + N - 8, 8);
    std::memcpy(&b2, b + N - 8, 8);
    return a1 == b1 && a2 == b2;
  } else {
    return std::memcmp(a, b, N) == 0;
  }
}

// Whether the n bytes at a and b are the same (a short name: in words that may overlap, reading
// nothing outside the n bytes, rather than by a call).
bool sameText(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    for (size_t o = 0; o + 8 < n; o += 8) {
      if (std::memcmp(a + o, b + o, 8) != 0) return false;
    }
    return std::memcmp(a + n - 8, b + n - 8, 8) == 0;
  }
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Walks the answer with the scanner's pieces. Every member returns false as soon as it is
// unsure; nesting counts as the reader counts it (the containers open around a value).
class HistoryChecker {
 public:
  explicit HistoryChecker(std::string_view text) : text_(text), in_(text) {}

  std::optional<TelemetryHistoryShape> Run() {
    TelemetryHistoryShape shape;
    if (!in_.SkipBOM()) return std::nullopt;
    in_.SkipSpace();
    if (in_.Peek() != '{') return std::nullopt;  // null or a mismatch: the full decode decides
    in_.Advance();
    if (!members([&](std::string_view name) {
          if (name != "data") return skipValue(1);
          in_.SkipSpace();
          shape.canonical_size = 0;
          if (in_.Peek() == 'n') {
            shape.present = false;
            return in_.Literal("null");
          }
          if (in_.Peek() != '[') return false;
          const char* open = in_.Position();
          in_.Advance();
          ++shape.lists;
          shape.present = true;
          if (!canonicalPoints()) return points();
          shape.canonical_at = static_cast<size_t>(open - text_.data());
          shape.canonical_size = static_cast<size_t>(in_.Position() - open);
          return true;
        })) {
      return std::nullopt;
    }
    in_.SkipSpace();
    // As the scanner: a NUL byte after the value ends the text.
    if (in_.Peek() != '\0') return std::nullopt;
    return shape;
  }

 private:
  // A key at the current position and its colon; name is its text (false when it has escapes
  // and plain is set, as the names of records' members are matched on their text).
  bool key(std::string_view& name, bool plain) {
    in_.SkipSpace();
    if (in_.Peek() != '"') return false;
    in_.Advance();
    const char* start = in_.Position();
    bool escaped = false;
    if (!in_.SkipString(escaped, scratch_) || (escaped && plain)) return false;
    name = std::string_view(start, static_cast<size_t>(in_.Position() - start - 1));
    in_.SkipSpace();
    if (in_.Peek() != ':') return false;
    in_.Advance();
    return true;
  }

  // The items of a container whose opening bracket was just read, each read by item(), up to
  // its closing bracket.
  template <typename Item>
  bool sequence(char close, Item&& item) {
    in_.SkipSpace();
    if (in_.Peek() == close) {
      in_.Advance();
      return true;
    }
    for (;;) {
      if (!item()) return false;
      in_.SkipSpace();
      if (in_.Peek() == close) {
        in_.Advance();
        return true;
      }
      if (in_.Peek() != ',') return false;
      in_.Advance();
    }
  }

  // The members of an object whose "{" was just read, each value read by value(name); plain as
  // for key().
  template <typename Value>
  bool members(Value&& value, bool plain = true) {
    return sequence('}', [&] {
      std::string_view name;
      return key(name, plain) && value(name);
    });
  }

  // The points of a list whose "[" was just read, when the list is canonical (see
  // TelemetryHistoryShape): checked here faster than by points(), and consumed up to its "]";
  // false, with nothing consumed, when the list is in any other form.
  bool canonicalPoints() {
    const std::string_view rest = in_.Rest();
    const char* const start = rest.data();
    const char* const end = start + rest.size();
    const char* p = start;
    // Whether the literal word follows (compared with its size known, without a call).
    auto follows = [&]<size_t N>(const char(&word)[N]) {
      if (static_cast<size_t>(end - p) < N - 1 || !sameBytes<N - 1>(p, word)) return false;
      p += N - 1;
      return true;
    };
    if (follows("]")) {
      in_.Advance(1);
      return true;
    }
    const char* date = nullptr;  // the last date found valid, "YYYY-MM-DDT"
    // The names of the last point's metrics: the same names in the same place (as in nearly
    // every point) are known to be plain and in order.
    std::array<std::string_view, 16> names{};
    size_t name_count = 0;
    for (;;) {
      if (!follows(R"({"metrics":{")")) return false;
      std::string_view last;
      bool repeated = true;  // every name so far is the last point's in its place
      size_t index = 0;
      for (;; ++index) {
        std::string_view key;
        if (repeated && index < name_count && names[index].size() < static_cast<size_t>(end - p) &&
            p[names[index].size()] == '"' &&
            sameText(p, names[index].data(), names[index].size())) {
          key = std::string_view(p, names[index].size());
          p += key.size();
        } else {
          const char* name = p;
          while (p < end && encode::kPlainJSONBytes[static_cast<unsigned char>(*p)]) ++p;
          key = std::string_view(name, static_cast<size_t>(p - name));
          if (index > 0 && !ascending(last, key)) return false;
          repeated = false;
        }
        if (!follows("\":")) return false;
        last = key;
        if (index < names.size()) names[index] = key;
        const size_t number = encode::CanonicalFloat32Length(p, end);
        if (number == 0) return false;
        p += number;
        if (follows("}")) break;
        if (!follows(",\"")) return false;
      }
      name_count = std::min(index + 1, names.size());
      if (!follows(R"(,"time":")") || end - p < 22 || !canonicalTime(p, date)) return false;
      p += 20;
      if (!follows("\"}")) return false;
      if (follows("]")) break;
      if (!follows(",")) return false;
    }
    in_.Advance(static_cast<size_t>(p - start));
    return true;
  }

  // Whether b sorts after a, byte by byte (as the metric map orders its names); without a call,
  // names being short.
  static bool ascending(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
  }

  // Whether the 20 bytes at p are a valid time written as it is written back:
  // "YYYY-MM-DDTHH:MM:SSZ". date is the last date found valid at the same place (consecutive
  // points mostly share it), and becomes this one's.
  static bool canonicalTime(const char* p, const char*& date) {
    if (p[10] != 'T' || p[19] != 'Z') return false;
    if (date == nullptr || !sameBytes<11>(p, date)) {
      if (!ParseRFC3339(std::string_view(p, 20))) return false;
      date = p;
      return true;
    }
    auto two = [&](size_t at, int most) {
      const unsigned high = static_cast<unsigned char>(p[at]) - '0';
      const unsigned low = static_cast<unsigned char>(p[at + 1]) - '0';
      return high <= 9 && low <= 9 && static_cast<int>(high * 10 + low) <= most;
    };
    return two(11, 23) && p[13] == ':' && two(14, 59) && p[16] == ':' && two(17, 59);
  }

  // The points of a list whose "[" was just read (the list is at depth 2).
  bool points() {
    return sequence(']', [&] { return point(); });
  }

  // A point: an object (at depth 3) or null, which decodes as the zero point.
  bool point() {
    in_.SkipSpace();
    if (in_.Peek() == 'n') return in_.Literal("null");
    if (in_.Peek() != '{') return false;
    in_.Advance();
    return members([&](std::string_view name) {
      in_.SkipSpace();
      if (name == "metrics") {
        if (in_.Peek() == 'n') return in_.Literal("null");
        if (in_.Peek() != '{') return false;
        in_.Advance();
        return metrics();
      }
      if (name == "time") {
        if (in_.Peek() == 'n') return in_.Literal("null");
        if (in_.Peek() != '"') return false;
        in_.Advance();
        const char* start = in_.Position();
        bool escaped = false;
        if (!in_.SkipString(escaped, scratch_) || escaped) return false;
        return ParseRFC3339(
                   std::string_view(start, static_cast<size_t>(in_.Position() - start - 1)))
            .has_value();
      }
      return skipValue(3);
    });
  }

  // A point's metrics (an object at depth 4): single-precision numbers or null.
  bool metrics() {
    return members(
        [&](std::string_view) {
          in_.SkipSpace();
          if (in_.Peek() == 'n') return in_.Literal("null");
          return number(true);
        },
        false);
  }

  // A number whose value is surely within double range (the scanner's limit) and, for float32,
  // within single precision's.
  bool number(bool float32) {
    const char* start = in_.Position();
    bool exponent = false;
    size_t int_digits = 0;
    if (!in_.SkipNumber(exponent, int_digits)) return false;
    // Below 10^38 in magnitude: within both ranges.
    if (!exponent && int_digits <= 38) return true;
    double value = 0;
    auto r = std::from_chars(start, in_.Position(), value);
    if (r.ec != std::errc() || !std::isfinite(value)) return false;
    constexpr double kFloat32Limit = 0x1.ffffffp127;
    return !float32 || std::fabs(value) < kFloat32Limit;
  }

  // Any value, checked only for being well-formed JSON; depth is the containers open around it.
  bool skipValue(size_t depth) {
    constexpr size_t kWords = codec::kMaxNestingDepth / 64 + 1;
    std::array<uint64_t, kWords> objects{};  // bit i: the container i levels in is an object
    size_t open = 0;
    auto isObject = [&](size_t i) { return (objects[i / 64] >> (i % 64) & 1) != 0; };
    std::string_view name;
    for (;;) {
      in_.SkipSpace();
      char c = in_.Peek();
      if (c == '{' || c == '[') {
        if (depth + open >= codec::kMaxNestingDepth) return false;
        in_.Advance();
        bool object = c == '{';
        in_.SkipSpace();
        if (in_.Peek() == (object ? '}' : ']')) {
          in_.Advance();
        } else {
          objects[open / 64] = (objects[open / 64] & ~(uint64_t{1} << (open % 64))) |
                               (uint64_t{object} << (open % 64));
          ++open;
          if (object && !key(name, false)) return false;
          continue;
        }
      } else if (!scalar()) {
        return false;
      }
      // After a value: the next member or element, or the ends of containers.
      for (;;) {
        if (open == 0) return true;
        in_.SkipSpace();
        bool object = isObject(open - 1);
        char d = in_.Peek();
        if (d == ',') {
          in_.Advance();
          if (object && !key(name, false)) return false;
          break;
        }
        if (d != (object ? '}' : ']')) return false;
        in_.Advance();
        --open;
      }
    }
  }

  bool scalar() {
    switch (in_.Peek()) {
      case '"': {
        in_.Advance();
        bool escaped = false;
        return in_.SkipString(escaped, scratch_);
      }
      case 't':
        return in_.Literal("true");
      case 'f':
        return in_.Literal("false");
      case 'n':
        return in_.Literal("null");
      default:
        return number(false);
    }
  }

  std::string_view text_;
  codec::scan_detail::Scanner in_;
  std::string scratch_;  // the text of escapes, thrown away
};

}  // namespace

std::optional<TelemetryHistoryShape> QuickCheckTelemetryHistory(std::string_view text) {
  return HistoryChecker(text).Run();
}

}  // namespace tarn::api::device_management
