#pragma once

// A quicker decode of a list read element by element (FromJSONTextEach in read_ops.h), for the
// types whose rules are simple enough to follow straight on the scanner's pieces: strings,
// optionals, lists, described records and open records (their "type"; their other members
// only when the sink does not use them). It walks the text once, reads each element into the
// sink's reused record keeping the storage of its strings and lists, and builds no frames,
// slots or generic values.
//
// It is conservative: it finishes only for texts that the full decode accepts, with the same
// records; at anything else (any fault, but also shapes it does not follow, such as escapes in
// member names, or a null answer) it says "unsure", and the full decode decides and words the
// error. Nesting is counted as the reader counts it: the containers open around a value.

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "api/codec/open_record.h"
#include "api/codec/reader.h"
#include "api/codec/record.h"
#include "api/codec/scan.h"

namespace tarn::api::codec {

namespace quick_detail {

// The scanner with what a decode that follows the types needs: keys, sequences, and values
// that are only checked.
class Walker {
 public:
  Walker(std::string_view text, bool skip_open_members)
      : in(text), skip_open_members(skip_open_members) {}

  scan_detail::Scanner in;
  // Open records' members but "type" are checked and dropped (the sink does not use them);
  // otherwise the walk is unsure at the first.
  const bool skip_open_members;

  // White space, most often none (compact text): one compare inline, the loop out of line. The
  // walk's small steps are always inlined: they run for every token.
  [[gnu::always_inline]] void Space() {
    if (static_cast<unsigned char>(in.Peek()) > ' ') return;
    in.SkipSpace();
  }

  // Null at the current position (consumed), after white space.
  [[gnu::always_inline]] bool AtNull() {
    Space();
    if (in.Peek() != 'n') return false;
    return in.Literal("null");
  }

  // The opening byte of a container at the current position, consumed; false for anything
  // else. depth: the containers open around it (the reader refuses a container within
  // kMaxNestingDepth others, so the walk is unsure there).
  [[gnu::always_inline]] bool Open(char open, size_t depth) {
    if (in.Peek() != open || depth >= kMaxNestingDepth) return false;
    in.Advance();
    return true;
  }

  // A key and its colon; name is its text. With plain set, a key with escapes makes the walk
  // unsure (the names of members are matched on their text).
  bool Key(std::string_view& name, bool plain) {
    Space();
    if (in.Peek() != '"') return false;
    in.Advance();
    return KeyText(name, plain) && Colon();
  }

  // The rest of a key whose opening quote was just read, as for Key().
  bool KeyText(std::string_view& name, bool plain) {
    const char* start = in.Position();
    bool escaped = false;
    if (!in.SkipString(escaped, scratch_) || (escaped && plain)) return false;
    name = std::string_view(start, static_cast<size_t>(in.Position() - start - 1));
    return true;
  }

  // The rest of a key whose opening quote was just read when it is name, of N bytes: its bytes
  // are name's and then the closing quote (a name has no byte that needs an escape). N is known
  // when compiling, so the compare is a few loads inline.
  template <size_t N>
  [[gnu::always_inline]] bool KeyIs(const char* name) {
    std::string_view rest = in.Rest();
    if (rest.size() <= N || rest[N] != '"' || std::memcmp(rest.data(), name, N) != 0) return false;
    in.Advance(N + 1);
    return true;
  }

  // The colon after a key.
  [[gnu::always_inline]] bool Colon() {
    Space();
    if (in.Peek() != ':') return false;
    in.Advance();
    return true;
  }

  // The items of a container whose opening byte was just read, each read by item(), up to its
  // closing byte.
  template <typename Item>
  bool Sequence(char close, Item&& item) {
    Space();
    if (in.Peek() == close) {
      in.Advance();
      return true;
    }
    for (;;) {
      if (!item()) return false;
      Space();
      if (in.Peek() == close) {
        in.Advance();
        return true;
      }
      if (in.Peek() != ',') return false;
      in.Advance();
    }
  }

  // The rest of a string value whose opening quote was just read, checked only.
  bool StringRest() {
    bool escaped = false;
    return in.SkipString(escaped, scratch_);
  }

  // Any value, checked only for being well-formed JSON that the reader takes; depth: the
  // containers open around it.
  bool SkipValue(size_t depth) {
    Space();
    const char c = in.Peek();
    if (c == '"') {  // most values: a string, checked without a further call
      in.Advance();
      return StringRest();
    }
    if (c != '{' && c != '[') return skipScalar();
    return skipContainer(depth);
  }

 private:
  // SkipValue() of a container.
  bool skipContainer(size_t depth) {
    constexpr size_t kWords = kMaxNestingDepth / 64 + 1;
    std::array<uint64_t, kWords> objects{};  // bit i: the container i levels in is an object
    size_t open = 0;
    auto isObject = [&](size_t i) { return (objects[i / 64] >> (i % 64) & 1) != 0; };
    std::string_view name;
    for (;;) {
      Space();
      char c = in.Peek();
      if (c == '{' || c == '[') {
        if (depth + open >= kMaxNestingDepth) return false;
        in.Advance();
        bool object = c == '{';
        Space();
        if (in.Peek() == (object ? '}' : ']')) {
          in.Advance();
        } else {
          objects[open / 64] = (objects[open / 64] & ~(uint64_t{1} << (open % 64))) |
                               (uint64_t{object} << (open % 64));
          ++open;
          if (object && !Key(name, false)) return false;
          continue;
        }
      } else if (!skipScalar()) {
        return false;
      }
      // After a value: the next member or element, or the ends of containers.
      for (;;) {
        if (open == 0) return true;
        Space();
        bool object = isObject(open - 1);
        char d = in.Peek();
        if (d == ',') {
          in.Advance();
          if (object && !Key(name, false)) return false;
          break;
        }
        if (d != (object ? '}' : ']')) return false;
        in.Advance();
        --open;
      }
    }
  }

  bool skipScalar() {
    switch (in.Peek()) {
      case '"': {
        in.Advance();
        bool escaped = false;
        return in.SkipString(escaped, scratch_);
      }
      case 't':
        return in.Literal("true");
      case 'f':
        return in.Literal("false");
      case 'n':
        return in.Literal("null");
      default:
        return skipNumber();
    }
  }

  // A number surely within double range (beyond it the scanner stops, and the text is an error).
  bool skipNumber() {
    const char* start = in.Position();
    bool exponent = false;
    size_t int_digits = 0;
    if (!in.SkipNumber(exponent, int_digits)) return false;
    if (!exponent && int_digits <= 300) return true;  // below 10^300 in magnitude
    double value = 0;
    auto r = std::from_chars(start, in.Position(), value);
    return r.ec == std::errc() && std::isfinite(value);
  }

  std::string scratch_;  // the text of escapes, thrown away
};

// How a type is read by the walk: Read reads the value at the current position (white space
// first) into target as decoding it from its zero value would, keeping target's storage; Zero
// sets target to its zero value. Types without a specialisation are not Readable, and a list
// of them is left to the full decode.
template <typename T>
struct Quick {
  static constexpr bool kReadable = false;
  static constexpr bool kOpen = false;  // holds an open record somewhere
};

template <>
struct Quick<std::string> {
  static constexpr bool kReadable = true;
  static constexpr bool kOpen = false;
  static bool Read(Walker& w, std::string& target, size_t) {
    w.Space();
    const char c = w.in.Peek();
    if (c == '"') [[likely]] {
      w.in.Advance();
      return w.in.String(target);
    }
    if (c != 'n' || !w.in.Literal("null")) return false;
    target.clear();
    return true;
  }
  static void Zero(std::string& target) { target.clear(); }
};

// An optional set to absent keeps its value's storage aside (one per type and thread, as hosts
// are read in parallel) for the next one of its type to take: a list of records that have the
// member in turns (one element with a list of commands, the next without) then allocates it
// once, not at every other element. The value taken holds old text, which Read overwrites.
template <typename T>
struct Quick<std::optional<T>> {
  static constexpr bool kReadable = Quick<T>::kReadable;
  static constexpr bool kOpen = Quick<T>::kOpen;
  static bool Read(Walker& w, std::optional<T>& target, size_t depth) {
    if (w.AtNull()) {
      Zero(target);
      return true;
    }
    if (!target) target.emplace(std::move(spare()));
    return Quick<T>::Read(w, *target, depth);
  }
  static void Zero(std::optional<T>& target) {
    if (!target) return;
    std::swap(spare(), *target);
    target.reset();
  }

 private:
  static T& spare() {
    thread_local T value{};
    return value;
  }
};

template <typename T>
struct Quick<std::vector<T>> {
  static constexpr bool kReadable = Quick<T>::kReadable;
  static constexpr bool kOpen = Quick<T>::kOpen;
  // The elements already there are read again in place: their storage is kept.
  static bool Read(Walker& w, std::vector<T>& target, size_t depth) {
    if (w.AtNull()) {
      target.clear();
      return true;
    }
    if (!w.Open('[', depth)) return false;
    size_t count = 0;
    bool ok = w.Sequence(']', [&] {
      if (count == target.size()) grow(target);
      return Quick<T>::Read(w, target[count++], depth + 1);
    });
    if (ok) shrink(target, count);
    return ok;
  }
  static void Zero(std::vector<T>& target) { shrink(target, 0); }

 private:
  // Elements past a list's new end are kept aside with their storage (one store per element
  // type and thread) for the next list of their type that grows: lists of records whose lengths
  // go up and down (two capabilities, then one, then two) then allocate their strings once.
  static std::vector<T>& kept() {
    thread_local std::vector<T> elements;
    return elements;
  }
  // One more element, a kept one when there is one (with its old value, which Read overwrites).
  [[gnu::noinline]] static void grow(std::vector<T>& target) {
    auto& spare = kept();
    if (spare.empty()) {
      target.emplace_back();
      return;
    }
    target.push_back(std::move(spare.back()));
    spare.pop_back();
  }
  static void shrink(std::vector<T>& target, size_t count) {
    if (target.size() > count) keep(target, count);
  }
  [[gnu::noinline]] static void keep(std::vector<T>& target, size_t count) {
    auto& spare = kept();
    for (size_t i = target.size(); i > count; --i) spare.push_back(std::move(target[i - 1]));
    target.resize(count);
  }
};

// The type of a record's member from its description (a Member<R, M>).
template <typename D>
struct MemberTypeOf;
template <typename R, typename M>
struct MemberTypeOf<Member<R, M>> {
  using type = M;
};
template <typename D>
using MemberType = typename MemberTypeOf<std::remove_cvref_t<D>>::type;

// Records: of duplicate members the last wins, every occurrence read from the zero value; the
// members that do not occur are zero.
template <DescribedRecord T>
struct Quick<T> {
  static constexpr auto& kMembers = Codec<T>::kMembers.members;
  static constexpr size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(kMembers)>>;
  static_assert(kCount <= 64, "the members seen are kept in one word");

  static constexpr bool kReadable = std::apply(
      [](const auto&... m) { return (Quick<MemberType<decltype(m)>>::kReadable && ...); },
      kMembers);
  static constexpr bool kOpen = std::apply(
      [](const auto&... m) { return (Quick<MemberType<decltype(m)>>::kOpen || ...); }, kMembers);

  // The members of target, each occurrence read by its type; a member that other reads (it
  // returns 1 when it read it, 0 when unsure, -1 when the member is none of its) is left to it.
  template <typename Other>
  static bool ReadMembers(Walker& w, T& target, size_t depth, Other&& other) {
    if (!w.Open('{', depth)) return false;
    uint64_t seen = 0;
    size_t next = 0;  // members mostly come in the order described: the one to try first
    bool ok = w.Sequence('}', [&] {
      w.Space();
      if (w.in.Peek() != '"') return false;
      w.in.Advance();
      if (int r = knownMember(w, target, depth + 1, other, seen, next, kIndices); r >= 0) {
        return r == 1;
      }
      std::string_view name;
      // An escaped name might be a member's: unsure.
      if (!w.KeyText(name, true) || !w.Colon()) return false;
      if (int r = other(name); r >= 0) return r == 1;
      return w.SkipValue(depth + 1);
    });
    if (!ok) return false;
    if (seen != kAll) zeroUnseen(target, seen, kIndices);
    return true;
  }

  static bool Read(Walker& w, T& target, size_t depth) {
    if (w.AtNull()) {
      Zero(target);
      return true;
    }
    return ReadMembers(w, target, depth, [](std::string_view) { return -1; });
  }
  static void Zero(T& target) { zeroUnseen(target, 0, kIndices); }

 private:
  static constexpr auto kIndices = std::make_index_sequence<kCount>{};
  static constexpr uint64_t kAll = kCount == 64 ? ~uint64_t{0} : (uint64_t{1} << kCount) - 1;

  template <size_t I>
  static bool readField(Walker& w, T& target, size_t depth) {
    auto& field = target.*std::get<I>(kMembers).field;
    return Quick<std::remove_cvref_t<decltype(field)>>::Read(w, field, depth);
  }
  template <size_t I>
  static void zeroField(T& target) {
    auto& field = target.*std::get<I>(kMembers).field;
    Quick<std::remove_cvref_t<decltype(field)>>::Zero(field);
  }

  // Member I when the key at the current position (after its opening quote) is its name: the
  // key with its closing quote and the colon consumed, then the value read (by other when it
  // takes the member). 1 when read, 0 when unsure, -1 when the key is not I's name (nothing
  // consumed). The name is a constant, so its bytes are compared inline.
  template <size_t I, typename Other>
  [[gnu::always_inline]] static int member(Walker& w, T& target, size_t depth, Other& other,
                                           uint64_t& seen, size_t& next) {
    constexpr std::string_view kName = std::get<I>(kMembers).name;
    if (!w.KeyIs<kName.size()>(kName.data())) return -1;
    if (!w.Colon()) return 0;
    if (int r = other(kName); r >= 0) return r;
    seen |= uint64_t{1} << I;
    next = I + 1 < kCount ? I + 1 : 0;
    return readField<I>(w, target, depth) ? 1 : 0;
  }

  // The member whose name the key at the current position is, read as member() reads it, trying
  // next first; -1 when it is none of them (names differ, so at most one matches and the order
  // of the tries does not change the answer).
  template <typename Other, size_t... Is>
  static int knownMember(Walker& w, T& target, size_t depth, Other& other, uint64_t& seen,
                         size_t& next, std::index_sequence<Is...>) {
    int r = -1;
    const size_t first = next;
    if (((first == Is && (r = member<Is>(w, target, depth, other, seen, next)) >= 0) || ...)) {
      return r;
    }
    ((Is != first && (r = member<Is>(w, target, depth, other, seen, next)) >= 0) || ...);
    return r;
  }

  // The members not in seen set to their zero values, each by its type: no call through a table.
  template <size_t... Is>
  static void zeroUnseen(T& target, uint64_t seen, std::index_sequence<Is...>) {
    ((seen >> Is & 1 ? void() : zeroField<Is>(target)), ...);
  }
};

// Open records: "type" as a string; any other member makes the walk unsure unless the sink
// does not use them, when they are checked and left out (AdditionalProperties stays absent).
template <OpenRecord T>
struct Quick<T> {
  static constexpr bool kReadable = true;
  static constexpr bool kOpen = true;
  // Out of line, with the checks of the members it skips inline: most are a plain key and a
  // plain string or a number.
  [[gnu::noinline]] static bool Read(Walker& w, T& target, size_t depth) {
    Zero(target);
    if (w.AtNull()) return true;
    if (!w.Open('{', depth)) return false;
    return w.Sequence('}', [&] {
      w.Space();
      if (w.in.Peek() != '"') return false;
      w.in.Advance();
      std::string_view name;
      if (w.KeyIs<4>("type")) {
        if (!w.Colon()) return false;
        return Quick<std::string>::Read(w, target.Type, depth + 1);
      }
      // An escaped name might be "type": unsure.
      if (!w.in.SkipPlainString() && !w.KeyText(name, true)) return false;
      if (!w.Colon() || !w.skip_open_members) return false;
      w.Space();
      if (w.in.Peek() == '"') {
        w.in.Advance();
        return w.in.SkipPlainString() || w.StringRest();
      }
      return w.SkipValue(depth + 1);
    });
  }
  static void Zero(T& target) {
    target.Type.clear();
    target.AdditionalProperties.reset();
  }
};

}  // namespace quick_detail

// Whether a list of T, in the record R, can be read by QuickReadEach.
template <typename R, typename T>
concept QuickReadableList = quick_detail::Quick<R>::kReadable && quick_detail::Quick<T>::kReadable;

// FromJSONTextEach<List, R, T>(text, sink), List being R's member named list_name, when the walk
// is sure: the elements of every occurrence of List go to sink (start() at each list, each() for
// every element unless check_only), sink.present is set, and R's other members are returned.
// nullopt when unsure, possibly after handing elements on: the full decode then reads the text
// again, and its lists replace them as a later list replaces an earlier one (or, with none,
// sink.present is false).
template <typename R, typename T, typename Sink>
std::optional<R> QuickReadEach(std::string_view text, std::string_view list_name, Sink& sink) {
  static_assert(QuickReadableList<R, T>, "the walk follows only the types that Quick describes");
  using quick_detail::Quick;
  quick_detail::Walker w(text, sink.open_members_unused);
  R out{};
  if (!w.in.SkipBOM()) return std::nullopt;
  w.in.SkipSpace();
  bool ok = Quick<R>::ReadMembers(w, out, 0, [&](std::string_view name) {
    if (name != list_name) return -1;
    sink.present = false;
    if (w.AtNull()) return 1;
    if (!w.Open('[', 1)) return 0;
    sink.present = true;
    sink.start();
    return w.Sequence(']',
                      [&] {
                        if (!Quick<T>::Read(w, sink.item, 2)) return false;
                        if (!sink.check_only) sink.each(sink.item);
                        return true;
                      })
               ? 1
               : 0;
  });
  if (!ok) return std::nullopt;
  w.in.SkipSpace();
  // As the scanner: a NUL byte after the value ends the text.
  if (w.in.Peek() != '\0') return std::nullopt;
  return out;
}

}  // namespace tarn::api::codec
