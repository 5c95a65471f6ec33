#pragma once

// A fast pass over JSON text that drives a SAX handler with the events nlohmann's sax_parse
// gives for the same well-formed text, in a fraction of its time. It does not explain errors:
// on text that is not well-formed (or a number beyond double range, which nlohmann reports as
// an error too) it stops and says so, and the caller runs nlohmann's parser for the message.
//
// The handler has nlohmann's SAX members, each returning false to stop:
//   null(), boolean(bool), number_integer(int64_t), number_unsigned(uint64_t),
//   number_float(double, const std::string&), string(std::string&), key(std::string&),
//   start_object(size_t), end_object(), start_array(size_t), end_array().
// The grammar is RFC 8259's: one value with optional whitespace around it (a leading UTF-8
// byte order mark is skipped), strings of well-formed UTF-8 with no control characters and
// paired surrogate escapes; as with nlohmann, a NUL byte after the value ends the text. Integers
// without fraction or exponent are reported as unsigned (non-negative) or integer (negative) when
// they fit 64 bits, and as doubles otherwise. Nesting is followed on a heap stack, so any depth is
// scanned without recursion.

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tarn::api::codec {

enum class ScanOutcome {
  kDone,       // the whole text was one well-formed value
  kMalformed,  // the text is not well-formed JSON; nothing can be said about events sent
  kStopped,    // a handler member returned false
};

namespace scan_detail {

constexpr bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Bytes that a string can hold as they are: printable ASCII but the quote and the backslash.
inline constexpr std::array<bool, 256> kStringPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline void AppendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The length of the well-formed UTF-8 sequence at p (a byte >= 0x80), or 0.
inline size_t UTF8Length(const unsigned char* p, const unsigned char* end) {
  auto in = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
  size_t left = static_cast<size_t>(end - p);
  unsigned char c = p[0];
  if (in(c, 0xC2, 0xDF)) return left >= 2 && in(p[1], 0x80, 0xBF) ? 2 : 0;
  if (in(c, 0xE0, 0xEF)) {
    if (left < 3 || !in(p[2], 0x80, 0xBF)) return 0;
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return in(p[1], lo, hi) ? 3 : 0;
  }
  if (in(c, 0xF0, 0xF4)) {
    if (left < 4 || !in(p[2], 0x80, 0xBF) || !in(p[3], 0x80, 0xBF)) return 0;
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return in(p[1], lo, hi) ? 4 : 0;
  }
  return 0;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  void SkipSpace() {
    while (p_ < end_ && IsSpace(static_cast<char>(*p_))) ++p_;
  }
  // The next byte, or 0 at the end (0 never starts or continues a valid token).
  char Peek() const { return p_ < end_ ? static_cast<char>(*p_) : '\0'; }
  void Advance() { ++p_; }
  void Advance(size_t n) { p_ += n; }  // n: at most Rest().size()
  // The text from the byte that Peek() shows to the end.
  std::string_view Rest() const {
    return {reinterpret_cast<const char*>(p_), static_cast<size_t>(end_ - p_)};
  }

  bool SkipBOM() {
    if (p_ == end_ || *p_ != 0xEF) return true;
    if (end_ - p_ < 3 || p_[1] != 0xBB || p_[2] != 0xBF) return false;
    p_ += 3;
    return true;
  }

  bool Literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() ||
        std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  // The string that starts after the opening quote (already consumed), into out. Most strings
  // are one plain run up to the closing quote: that run is copied once, over out's text.
  bool String(std::string& out) {
    const unsigned char* run = p_;
    const unsigned char* stop = PlainEnd(run, end_);
    setText(out, run, static_cast<size_t>(stop - run));
    p_ = stop;
    if (stop != end_ && *stop == '"') [[likely]] {
      p_ = stop + 1;
      return true;
    }
    return stringRest(out);
  }

  // Where the scanner is: the byte that Peek() shows.
  const char* Position() const { return reinterpret_cast<const char*>(p_); }

  // Checks the string that starts after the opening quote (already consumed) as String() does,
  // without copying it. escaped is set when it holds an escape (its text then differs from its
  // bytes); scratch takes the escapes' text.
  bool SkipString(bool& escaped, std::string& scratch) {
    const unsigned char* stop = PlainEnd(p_, end_);
    p_ = stop;
    if (stop != end_ && *stop == '"') [[likely]] {
      p_ = stop + 1;
      return true;
    }
    return skipStringRest(escaped, scratch);
  }

  // The string that starts after the opening quote (already consumed) when its bytes are all
  // plain: consumed with its closing quote. false, with nothing consumed, for any other: a
  // caller checks those with SkipString().
  [[gnu::always_inline]] bool SkipPlainString() {
    const unsigned char* stop = PlainEnd(p_, end_);
    if (stop == end_ || *stop != '"') return false;
    p_ = stop + 1;
    return true;
  }

  // Checks the grammar of a number at p_ as Number() does, without reading its value. exponent
  // is set when it has one; int_digits is the count of digits before any fraction.
  bool SkipNumber(bool& exponent, size_t& int_digits) {
    // On a local pointer: the position is stored once.
    const unsigned char* p = p_;
    auto digit = [end = end_](const unsigned char* q) {
      return q < end && static_cast<unsigned>(*q - '0') < 10;
    };
    if (p < end_ && *p == '-') ++p;
    const unsigned char* digits = p;
    if (p < end_ && *p == '0') {
      ++p;
    } else if (digit(p)) {
      while (digit(p)) ++p;
    } else {
      return false;
    }
    int_digits = static_cast<size_t>(p - digits);
    if (p < end_ && *p == '.') {
      ++p;
      if (!digit(p)) return false;
      while (digit(p)) ++p;
    }
    exponent = p < end_ && (*p == 'e' || *p == 'E');
    if (exponent) {
      ++p;
      if (p < end_ && (*p == '+' || *p == '-')) ++p;
      if (!digit(p)) return false;
      while (digit(p)) ++p;
    }
    p_ = p;
    return true;
  }

  // A number at p_; calls the handler's member for its kind.
  template <typename Handler>
  ScanOutcome Number(Handler& handler, std::string& buffer) {
    const unsigned char* start = p_;
    bool negative = false;
    if (Peek() == '-') {
      negative = true;
      ++p_;
    }
    if (Peek() == '0') {
      ++p_;
    } else if (Peek() >= '1' && Peek() <= '9') {
      while (Peek() >= '0' && Peek() <= '9') ++p_;
    } else {
      return ScanOutcome::kMalformed;
    }
    bool integer = true;
    if (Peek() == '.') {
      integer = false;
      ++p_;
      if (!(Peek() >= '0' && Peek() <= '9')) return ScanOutcome::kMalformed;
      while (Peek() >= '0' && Peek() <= '9') ++p_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      integer = false;
      ++p_;
      if (Peek() == '+' || Peek() == '-') ++p_;
      if (!(Peek() >= '0' && Peek() <= '9')) return ScanOutcome::kMalformed;
      while (Peek() >= '0' && Peek() <= '9') ++p_;
    }
    const char* first = reinterpret_cast<const char*>(start);
    const char* last = reinterpret_cast<const char*>(p_);
    if (integer && last - first <= 18 + (negative ? 1 : 0)) {
      // Up to 18 digits always fit: summed here, without from_chars' general path.
      int64_t value = 0;
      for (const char* d = first + (negative ? 1 : 0); d < last; ++d)
        value = value * 10 + (*d - '0');
      bool go_on = negative ? handler.number_integer(-value)
                            : handler.number_unsigned(static_cast<uint64_t>(value));
      return go_on ? ScanOutcome::kDone : ScanOutcome::kStopped;
    }
    if (integer) {
      // Integers that do not fit 64 bits are read as doubles below.
      if (negative) {
        int64_t value = 0;
        if (auto r = std::from_chars(first, last, value); r.ec == std::errc()) {
          return handler.number_integer(value) ? ScanOutcome::kDone : ScanOutcome::kStopped;
        }
      } else {
        uint64_t value = 0;
        if (auto r = std::from_chars(first, last, value); r.ec == std::errc()) {
          return handler.number_unsigned(value) ? ScanOutcome::kDone : ScanOutcome::kStopped;
        }
      }
    }
    double value = 0;
    if (auto r = std::from_chars(first, last, value); r.ec != std::errc()) {
      // Out of double range: strtod's answer, as nlohmann takes it (an underflow gives zero
      // or a subnormal; an overflow, infinity, is an error there).
      buffer.assign(first, last);
      value = std::strtod(buffer.c_str(), nullptr);
      if (!std::isfinite(value)) return ScanOutcome::kMalformed;
    }
    buffer.clear();
    return handler.number_float(value, buffer) ? ScanOutcome::kDone : ScanOutcome::kStopped;
  }

 private:
  // The rest of String() from the first byte that is not plain (or the end); out of line, as
  // few strings need it.
  [[gnu::noinline]] bool stringRest(std::string& out) {
    bool escaped = false;
    return restOfString<true>(out, escaped);
  }

  // The rest of SkipString() from the first byte that is not plain (or the end).
  bool skipStringRest(bool& escaped, std::string& scratch) {
    return restOfString<false>(scratch, escaped);
  }

  // The rest of a string from the first byte that is not plain (or the end), up to its closing
  // quote. kCopy: its text is appended to text. Otherwise it is only checked: escaped is set at
  // an escape, whose text alone text takes.
  template <bool kCopy>
  bool restOfString(std::string& text, bool& escaped) {
    for (;;) {
      if (p_ == end_) return false;
      unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if constexpr (!kCopy) {
          escaped = true;
          text.clear();
        }
        if (!escape(text)) return false;
      } else if (c < 0x20) {
        return false;
      } else {
        size_t len = UTF8Length(p_, end_);
        if (len == 0) return false;
        if constexpr (kCopy) text.append(reinterpret_cast<const char*>(p_), len);
        p_ += len;
      }
      const unsigned char* run = p_;
      p_ = PlainEnd(run, end_);
      if constexpr (kCopy)
        text.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p_ - run));
    }
  }

  // out's text set to the n bytes at text, keeping out's storage when it is large enough.
  static void setText(std::string& out, const unsigned char* text, size_t n) {
#ifdef __cpp_lib_string_resize_and_overwrite
    // The op's size is not used: libstdc++ 12 passes the grown capacity there, not n.
    out.resize_and_overwrite(n, [text, n](char* to, size_t) {
      std::memcpy(to, text, n);
      return n;
    });
#else
    out.assign(reinterpret_cast<const char*>(text), n);
#endif
  }

  // The end of the run of plain string bytes (kStringPlain, most of every key and value) that
  // starts at p: the first byte that is '"', '\\', a control byte or >= 0x80, or end. Sixteen
  // bytes at a time with SSE2 where there is SSE2 (every x86-64): two compares and a signed
  // compare below 0x20, which takes in the bytes >= 0x80 (negative as signed). Then eight at a
  // time in a word, whose mask marks such bytes by a zero byte after an XOR, a byte below 0x20,
  // a high bit; its lowest mark is exact, the borrows only add marks above it (little-endian:
  // the first byte is the lowest). Then byte by byte. On locals, inline: it runs for every key
  // and string.
  [[gnu::always_inline]] static const unsigned char* PlainEnd(const unsigned char* p,
                                                              const unsigned char* end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                  space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i special =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                       _mm_cmplt_epi8(v, space));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
      if (mask != 0) return p + std::countr_zero(mask);
      p += 16;
    }
#endif
    return plainEndTail(p, end);
  }

  // PlainEnd() over the last bytes, fewer than sixteen with SSE2: out of line there, as the
  // strings that end so near the end of the text are few.
#ifdef __SSE2__
  [[gnu::noinline]]
#endif
  static const unsigned char*
  plainEndTail(const unsigned char* p, const unsigned char* end) {
    if constexpr (std::endian::native == std::endian::little) {
      constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
      auto anyZero = [](uint64_t w) { return (w - kOnes) & ~w & kHighs; };
      while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t special = anyZero(w ^ (kOnes * '"')) | anyZero(w ^ (kOnes * '\\')) |
                                 ((w - kOnes * 0x20) & ~w & kHighs) | (w & kHighs);
        if (special != 0) return p + std::countr_zero(special) / 8;
        p += 8;
      }
    }
    while (p < end && kStringPlain[*p]) ++p;
    return p;
  }

  bool hex4(uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int v = HexValue(static_cast<char>(p_[i]));
      if (v < 0) return false;
      out = out << 4 | static_cast<uint32_t>(v);
    }
    p_ += 4;
    return true;
  }

  // An escape at p_ (the backslash), appended to out.
  bool escape(std::string& out) {
    ++p_;
    if (p_ == end_) return false;
    char c = static_cast<char>(*p_++);
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out.push_back(c);
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u': {
        uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t low = 0;
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUTF8(out, cp);
        return true;
      }
      default:
        return false;
    }
  }

  const unsigned char* p_;
  const unsigned char* end_;
};

}  // namespace scan_detail

template <typename Handler>
ScanOutcome ScanJSON(std::string_view text, Handler& handler) {
  using scan_detail::Scanner;
  constexpr auto kUnknownSize = static_cast<std::size_t>(-1);
  constexpr char kObject = '{', kArray = '[';
  Scanner in(text);
  if (!in.SkipBOM()) return ScanOutcome::kMalformed;
  std::vector<char> open;  // the containers around the value being read
  std::string text_buffer, key_buffer;

  // A key at the current position, its colon, and then the member's value.
  auto key = [&]() -> ScanOutcome {
    in.SkipSpace();
    if (in.Peek() != '"') return ScanOutcome::kMalformed;
    in.Advance();
    if (!in.String(key_buffer)) return ScanOutcome::kMalformed;
    in.SkipSpace();
    if (in.Peek() != ':') return ScanOutcome::kMalformed;
    in.Advance();
    return handler.key(key_buffer) ? ScanOutcome::kDone : ScanOutcome::kStopped;
  };

  for (;;) {
    // A value.
    in.SkipSpace();
    switch (in.Peek()) {
      case '{':
        in.Advance();
        if (!handler.start_object(kUnknownSize)) return ScanOutcome::kStopped;
        in.SkipSpace();
        if (in.Peek() == '}') {
          in.Advance();
          if (!handler.end_object()) return ScanOutcome::kStopped;
          break;
        }
        if (auto k = key(); k != ScanOutcome::kDone) return k;
        open.push_back(kObject);
        continue;
      case '[':
        in.Advance();
        if (!handler.start_array(kUnknownSize)) return ScanOutcome::kStopped;
        in.SkipSpace();
        if (in.Peek() == ']') {
          in.Advance();
          if (!handler.end_array()) return ScanOutcome::kStopped;
          break;
        }
        open.push_back(kArray);
        continue;
      case '"':
        in.Advance();
        if (!in.String(text_buffer)) return ScanOutcome::kMalformed;
        if (!handler.string(text_buffer)) return ScanOutcome::kStopped;
        break;
      case 't':
        if (!in.Literal("true")) return ScanOutcome::kMalformed;
        if (!handler.boolean(true)) return ScanOutcome::kStopped;
        break;
      case 'f':
        if (!in.Literal("false")) return ScanOutcome::kMalformed;
        if (!handler.boolean(false)) return ScanOutcome::kStopped;
        break;
      case 'n':
        if (!in.Literal("null")) return ScanOutcome::kMalformed;
        if (!handler.null()) return ScanOutcome::kStopped;
        break;
      default:
        if (auto n = in.Number(handler, text_buffer); n != ScanOutcome::kDone) return n;
    }
    // After a value: the next member or element, or the ends of containers.
    for (;;) {
      in.SkipSpace();
      // nlohmann takes a NUL byte for the end of the input, so whatever follows one is ignored.
      if (open.empty()) return in.Peek() == '\0' ? ScanOutcome::kDone : ScanOutcome::kMalformed;
      char c = in.Peek();
      if (c == ',') {
        in.Advance();
        if (open.back() == kObject) {
          if (auto k = key(); k != ScanOutcome::kDone) return k;
        }
        break;
      }
      if (c == (open.back() == kObject ? '}' : ']')) {
        in.Advance();
        bool go_on = open.back() == kObject ? handler.end_object() : handler.end_array();
        if (!go_on) return ScanOutcome::kStopped;
        open.pop_back();
        continue;
      }
      return ScanOutcome::kMalformed;
    }
  }
}

}  // namespace tarn::api::codec
