#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "encode/json_stream.h"

// JSONStream::Compact: compact text laid out as the stream lays out its values.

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

// Copies and comparisons of the short pieces of an element, in words that may overlap (reading
// nothing outside the n bytes) instead of by calls: an element has a dozen of them.
inline uint64_t wordAt(const char* p) {
  uint64_t word = 0;
  std::memcpy(&word, p, 8);
  return word;
}

inline void copyShort(char* to, const char* from, size_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    for (size_t o = 0; o + 8 < n; o += 8) std::memcpy(to + o, from + o, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

inline bool sameShort(const char* a, const char* b, size_t n) {
  if (n > 64) return std::memcmp(a, b, n) == 0;
  if (n >= 8) {
    for (size_t o = 0; o + 8 < n; o += 8) {
      if (wordAt(a + o) != wordAt(b + o)) return false;
    }
    return wordAt(a + n - 8) == wordAt(b + n - 8);
  }
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The layout of a list's elements learned from its first, for lists whose elements differ only
// in their values (the points of a history): the text around the values as it stands in the
// compact input and as it is written, and which values are strings. in and out have one piece
// more than there are values.
struct ElementShape {
  std::vector<std::string_view> in;
  std::vector<std::string> out;
  std::vector<char> quoted;  // not vector<bool>: read once per value
};

// Deeper elements are left to the byte loop.
constexpr size_t kMaxShapeDepth = 32;

// The shape of the object at p (compact text, ending before end) that stands at depth, or
// nullopt when it is no object closed before end or holds no value.
std::optional<ElementShape> learnShape(const char* p, const char* end, size_t depth, size_t step) {
  if (p == end || *p != '{') return std::nullopt;
  ElementShape shape;
  std::string out;
  const char* piece = p;
  std::array<char, kMaxShapeDepth> open{};
  size_t open_count = 0;
  bool key = false;  // the next string is a member's name
  auto lineBreak = [&] {
    if (step == 0) return;
    out += '\n';
    out.append(depth * step, ' ');
  };
  const char* q = p;
  while (q < end) {
    const char c = *q;
    if (c == '{' || c == '[') {
      if (q + 1 < end && (q[1] == '}' || q[1] == ']')) {
        if (open_count == 0) return std::nullopt;
        out.append(q, 2);
        q += 2;
        continue;
      }
      if (open_count == kMaxShapeDepth) return std::nullopt;
      open[open_count++] = c;
      out += c;
      ++depth;
      lineBreak();
      key = c == '{';
      ++q;
      continue;
    }
    if (c == '}' || c == ']') {
      if (open_count == 0) return std::nullopt;
      --open_count;
      --depth;
      lineBreak();
      out += c;
      ++q;
      if (open_count == 0) break;
      continue;
    }
    if (open_count == 0) return std::nullopt;
    if (c == ',') {
      out += ',';
      lineBreak();
      key = open[open_count - 1] == '{';
      ++q;
      continue;
    }
    if (c == ':') {
      out += step > 0 ? ": " : ":";
      key = false;
      ++q;
      continue;
    }
    const char* value_end = q;
    if (c == '"') {
      const void* quote = std::memchr(q + 1, '"', static_cast<size_t>(end - q - 1));
      if (quote == nullptr) return std::nullopt;
      value_end = static_cast<const char*>(quote) + 1;
      if (key) {
        out.append(q, value_end);
        q = value_end;
        continue;
      }
    } else {
      while (value_end < end && !kEndsValue[static_cast<unsigned char>(*value_end)]) ++value_end;
    }
    shape.in.emplace_back(piece, static_cast<size_t>(q - piece));
    shape.out.push_back(std::move(out));
    out.clear();
    shape.quoted.push_back(c == '"' ? 1 : 0);
    q = value_end;
    piece = q;
  }
  if (open_count != 0 || shape.quoted.empty()) return std::nullopt;
  shape.in.emplace_back(piece, static_cast<size_t>(q - piece));
  shape.out.push_back(std::move(out));
  return shape;
}

}  // namespace

const char* JSONStream::compactList(std::string_view json, size_t depth, size_t step) {
  const char* const end = json.data() + json.size();
  if (json.size() < 3 || json[0] != '[' || json[1] != '{') return json.data();
  const auto shape = learnShape(json.data() + 1, end, depth + 1, step);
  if (!shape) return json.data();
  const std::string line = step > 0 ? "\n" + std::string((depth + 1) * step, ' ') : "";
  out_ += '[';
  out_ += line;
  const std::string separator = "," + line;
  const char* q = json.data() + 1;  // the first element, then the comma before the next
  bool first = true;
  bool stop = false;  // at an element of another shape, or at the end of the list
  while (!stop) {
    const size_t at = out_.size();
    out_.resize_and_overwrite(at + kCompactSlice, [&](char* data, size_t) {
      char* p = data + at;
      char* const limit = p + kCompactSlice;
      for (;;) {
        const char* e = q;
        char* w = p;
        if (!first) {
          if (e == end || *e != ',') {
            stop = true;
            break;
          }
          ++e;
          if (static_cast<size_t>(limit - w) < separator.size()) break;  // the next slice's
          std::memcpy(w, separator.data(), separator.size());
          w += separator.size();
        }
        bool same = true;
        bool fits = true;
        for (size_t i = 0;; ++i) {
          const std::string_view piece = shape->in[i];
          if (static_cast<size_t>(end - e) < piece.size() ||
              !sameShort(e, piece.data(), piece.size())) {
            same = false;
            break;
          }
          e += piece.size();
          const std::string& written = shape->out[i];
          if (static_cast<size_t>(limit - w) < written.size()) {
            fits = false;
            break;
          }
          copyShort(w, written.data(), written.size());
          w += written.size();
          if (i == shape->quoted.size()) break;  // the piece after the last value
          const char* value = e;
          if (shape->quoted[i]) {
            if (value == end || *value != '"') {
              same = false;
              break;
            }
            const void* quote = std::memchr(value + 1, '"', static_cast<size_t>(end - value - 1));
            if (quote == nullptr) {
              same = false;
              break;
            }
            e = static_cast<const char*>(quote) + 1;
          } else {
            if (value == end || kOpensOrEnds[static_cast<unsigned char>(*value)]) {
              same = false;
              break;
            }
            while (e < end && !kEndsValue[static_cast<unsigned char>(*e)]) ++e;
          }
          if (limit - w < e - value) {
            fits = false;
            break;
          }
          copyShort(w, value, static_cast<size_t>(e - value));
          w += e - value;
        }
        if (!same) {
          stop = true;  // the byte loop takes over at this element
          break;
        }
        if (!fits) {
          stop = p == data + at;  // an element longer than a slice goes to the byte loop
          break;
        }
        p = w;
        q = e;
        first = false;
      }
      return static_cast<size_t>(p - data);
    });
    spillChunk();
  }
  return q;
}

void JSONStream::Compact(std::string_view json) {
  if (error_) return;
  valueStart();
  const auto step = static_cast<size_t>(std::max(indent_, 0));
  size_t depth = levels_.size() + depth_;  // the containers open around the current byte
  // A list of elements of one shape is written from that shape; the byte loop does the rest.
  const char* in = compactList(json, depth, step);
  if (in != json.data()) ++depth;  // inside the list
  const char* const in_end = json.data() + json.size();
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
            --open;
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
