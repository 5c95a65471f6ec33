// JSONStream::Compact: compact text laid out as the stream lays out its values.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "encode/json_stream.h"

namespace tarn::encode {

namespace {

// Output made by one resize of the text in Compact: a few pages, often handed to the sink.
constexpr size_t kCompactSlice = 16384;
// A line break and the blanks of the lines of most documents, copied whole.
constexpr size_t kLineBreakCopy = 32;

// The bytes that end a number or a literal in compact text.
constexpr std::array<bool, 256> kEndsValue = [] {
  std::array<bool, 256> ends{};
  for (char c : {',', ':', ']', '}'}) ends[static_cast<unsigned char>(c)] = true;
  return ends;
}();

// The bytes that start no number or literal in compact text.
constexpr std::array<bool, 256> kOpensOrEnds = [] {
  std::array<bool, 256> bytes = kEndsValue;
  for (char c : {'{', '[', '"'}) bytes[static_cast<unsigned char>(c)] = true;
  return bytes;
}();

// Where Compact is in its input.
struct CompactCursor {
  const char* src;
  const char* end;
  bool quoted;  // inside a string, which has nothing to escape: the next quote ends it
};

// The rest of a string whose opening quote is copied, a word at a time where the input has one
// (below safe a word always fits); quoted stays set when the room ran out. The helpers of
// Compact are always inlined: their cursor and output pointer then stay in registers.
[[gnu::always_inline]] inline void compactStringRest(CompactCursor& in, char*& p, char* safe) {
  while (in.end - in.src >= 8 && p < safe) {
    uint64_t word = 0;
    std::memcpy(&word, in.src, 8);
    std::memcpy(p, &word, 8);
    const uint64_t x = word ^ 0x2222222222222222;  // a quote becomes a zero byte
    const uint64_t quotes = (x - 0x0101010101010101) & ~x & 0x8080808080808080;
    if (quotes != 0) {
      const auto n = static_cast<size_t>(std::countr_zero(quotes) / 8 + 1);
      in.src += n;
      p += n;
      in.quoted = false;
      return;
    }
    in.src += 8;
    p += 8;
  }
  while (in.src < in.end && p < safe) {
    const char c = *in.src++;
    *p++ = c;
    if (c == '"') {
      in.quoted = false;
      return;
    }
  }
}

// A number or a literal, to the next separator or bracket.
[[gnu::always_inline]] inline void compactScalar(CompactCursor& in, char*& p, char* safe) {
  while (in.src < in.end && p < safe && !kEndsValue[static_cast<unsigned char>(*in.src)]) {
    *p++ = *in.src++;
  }
}

// What follows a line break, as far as it goes without another: a member's name with its colon,
// and a value that is no container (most of a document, in one step).
[[gnu::always_inline]] inline void compactItem(CompactCursor& in, char*& p, char* safe,
                                               size_t step) {
  if (in.src == in.end || p >= safe) return;
  if (*in.src == '"') {
    *p++ = *in.src++;
    in.quoted = true;
    compactStringRest(in, p, safe);
    if (in.quoted || in.src == in.end || *in.src != ':') return;
    ++in.src;
    *p++ = ':';
    if (step > 0) *p++ = ' ';
    if (in.src == in.end) return;
  }
  if (*in.src == '"') {
    *p++ = *in.src++;
    in.quoted = true;
    compactStringRest(in, p, safe);
  } else if (!kOpensOrEnds[static_cast<unsigned char>(*in.src)]) {
    compactScalar(in, p, safe);
  }
}

}  // namespace

void JSONStream::Compact(std::string_view json) {
  if (error_) return;
  valueStart();
  const auto step = static_cast<size_t>(std::max(indent_, 0));
  size_t depth = levels_.size() + depth_;  // the containers open around the current byte
  const char* in = json.data();
  const char* const in_end = in + json.size();
  bool in_string = false;  // nothing to escape: the next quote ends it
  char line[kLineBreakCopy];
  line[0] = '\n';
  std::fill(line + 1, line + kLineBreakCopy, ' ');
  auto lineBreak = [step, &line](char* p, size_t depth) {
    if (step == 0) return p;
    const size_t size = 1 + depth * step;
    if (size <= kLineBreakCopy) {
      std::memcpy(p, line, kLineBreakCopy);  // the room always holds it
      return p + size;
    }
    *p++ = '\n';
    return std::fill_n(p, depth * step, ' ');
  };
  // The most that one byte of input writes: a bracket with the line break after it, and the
  // fixed-size copy's overrun.
  auto most = [step](size_t depth) { return 2 + kLineBreakCopy + (depth + 1) * step; };
  while (in < in_end) {
    const size_t room = std::max(kCompactSlice, 2 * most(depth));
    const size_t at = out_.size();
    out_.resize_and_overwrite(at + room, [&](char* data, size_t) {
      // Locals, which stores through p (a char pointer, which may alias anything) need not
      // reload.
      const char* src = in;
      bool quoted = in_string;
      size_t open = depth;
      char* p = data + at;
      char* const limit = p + room;
      // Below safe any step fits (the room can be shorter than that only after the depth grew
      // during the slice, which then ends).
      auto safeFor = [&](size_t d) { return limit - std::min(most(d), room); };
      CompactCursor at_in{src, in_end, quoted};
      char* safe = safeFor(open);
      while (at_in.src < in_end && p < safe) {
        if (at_in.quoted) {
          compactStringRest(at_in, p, safe);
          continue;
        }
        const char c = *at_in.src++;
        switch (c) {
          case '"':
            *p++ = c;
            at_in.quoted = true;
            compactStringRest(at_in, p, safe);
            break;
          case '{':
          case '[':
            // An empty container stays on its line: "[]", "{}".
            if (at_in.src < in_end && (*at_in.src == '}' || *at_in.src == ']')) {
              *p++ = c;
              *p++ = *at_in.src++;
              break;
            }
            *p++ = c;
            ++open;
            safe = safeFor(open);
            p = lineBreak(p, open);
            compactItem(at_in, p, safe, step);
            break;
          case '}':
          case ']':
            if (open > 0) --open;  // (text that is not compact JSON gives no sound layout)
            p = lineBreak(p, open);
            *p++ = c;
            break;
          case ',':
            *p++ = ',';
            p = lineBreak(p, open);
            compactItem(at_in, p, safe, step);
            break;
          case ':':
            *p++ = ':';
            if (step > 0) *p++ = ' ';
            break;
          default:
            *p++ = c;
            compactScalar(at_in, p, safe);
        }
      }
      src = at_in.src;
      quoted = at_in.quoted;
      in = src;
      in_string = quoted;
      depth = open;
      return static_cast<size_t>(p - data);
    });
    spillChunk();
  }
}

}  // namespace tarn::encode
