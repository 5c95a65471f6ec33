#pragma once

// The reader's table for every decodable type (see reader.h): scalars, lists, maps, optionals,
// generic values, the described records and the open records. ReadOpsFor<T>() is the table of
// T; the rules are those of the tree decoders in codec.h, scalars.h, record.h and open_record.h.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/codec/codec.h"
#include "api/codec/open_record.h"
#include "api/codec/quick_read.h"
#include "api/codec/reader.h"
#include "api/codec/record.h"
#include "api/codec/scalars.h"
#include "core/flat_map.h"

namespace tarn::api::codec {

template <typename T>
struct ReadOps;

// Types with a tree decoder (Codec<T>::Decode) but no table of their own are read into a tree
// first and decoded from it when the value is complete.
template <Decodable T>
struct TreeReadOps;

template <typename T>
concept HasReadOps = requires {
  ReadOps<T>::kOps;
};

template <typename T>
concept Readable = HasReadOps<T> || Decodable<T>;

template <Readable T>
constexpr const ValueOps& ReadOpsFor() {
  if constexpr (HasReadOps<T>) {
    return ReadOps<T>::kOps;
  } else {
    return TreeReadOps<T>::kOps;
  }
}

// ---- Scalars (read_ops.cpp) ---------------------------------------------------------------

bool ReadString(void* target, const Scalar& value, DecodeFailure& failure);
bool ReadBool(void* target, const Scalar& value, DecodeFailure& failure);
bool ReadInt64(void* target, const Scalar& value, DecodeFailure& failure);
bool ReadFloat32(void* target, const Scalar& value, DecodeFailure& failure);
bool ReadDouble(void* target, const Scalar& value, DecodeFailure& failure);
bool ReadTime(void* target, const Scalar& value, DecodeFailure& failure);

template <>
struct ReadOps<std::string> {
  static constexpr ValueOps kOps{.expected = "string", .scalar = ReadString};
};
template <>
struct ReadOps<bool> {
  static constexpr ValueOps kOps{.expected = "boolean", .scalar = ReadBool};
};
template <>
struct ReadOps<int64_t> {
  static constexpr ValueOps kOps{.expected = "integer", .scalar = ReadInt64};
};
template <>
struct ReadOps<float> {
  static constexpr ValueOps kOps{.expected = "number", .scalar = ReadFloat32};
};
template <>
struct ReadOps<double> {
  static constexpr ValueOps kOps{.expected = "number", .scalar = ReadDouble};
};
template <>
struct ReadOps<Time> {
  static constexpr ValueOps kOps{.expected = "RFC 3339 timestamp string", .scalar = ReadTime};
};

// Generic values, built as nlohmann::json trees. Generic: numbers become doubles, as
// GenericValue makes them. Raw: any JSON as nlohmann's parser builds it (integers kept), for
// ParseJSONText.
bool ReadGenericScalar(void* target, const Scalar& value, DecodeFailure& failure);
bool ReadRawScalar(void* target, const Scalar& value, DecodeFailure& failure);
void BeginJSONObject(Frame& frame);
void BeginJSONArray(Frame& frame);
Slot GenericMember(Frame& frame, std::string& key);
Slot GenericElement(Frame& frame);
Slot RawMember(Frame& frame, std::string& key);
Slot RawElement(Frame& frame);

inline constexpr ContainerOps kGenericObject{.begin = BeginJSONObject, .member = GenericMember};
inline constexpr ContainerOps kGenericArray{.begin = BeginJSONArray, .element = GenericElement};
inline constexpr ValueOps kGenericValueOps{.expected = "value",
                                           .scalar = ReadGenericScalar,
                                           .object = &kGenericObject,
                                           .array = &kGenericArray};
inline constexpr ContainerOps kRawObject{.begin = BeginJSONObject, .member = RawMember};
inline constexpr ContainerOps kRawArray{.begin = BeginJSONArray, .element = RawElement};
inline constexpr ValueOps kRawValueOps{
    .expected = "value", .scalar = ReadRawScalar, .object = &kRawObject, .array = &kRawArray};

template <>
struct ReadOps<Json> {
  static constexpr const ValueOps& kOps = kGenericValueOps;
};

// The tree that a TreeReadOps container builds: integers kept, as nlohmann's parser makes them.
Json RawScalar(const Scalar& value);
void BeginTreeObject(Frame& frame);
void BeginTreeArray(Frame& frame);
Slot TreeMember(Frame& frame, std::string& key);
Slot TreeElement(Frame& frame);

template <Decodable T>
struct TreeReadOps {
  static bool scalar(void* target, const Scalar& value, DecodeFailure& failure) {
    return Codec<T>::Decode(RawScalar(value), *static_cast<T*>(target), failure);
  }
  static bool end(Frame& frame, DecodeFailure& failure) {
    return Codec<T>::Decode(*frame.tree, *static_cast<T*>(frame.target), failure);
  }
  static constexpr ContainerOps kObject{.begin = BeginTreeObject, .member = TreeMember, .end = end};
  static constexpr ContainerOps kArray{.begin = BeginTreeArray, .element = TreeElement, .end = end};
  static constexpr ValueOps kOps{
      .expected = "value", .scalar = scalar, .object = &kObject, .array = &kArray};
};

// ---- Wrappers and containers ----------------------------------------------------------------

template <typename T>
struct ReadOps<std::optional<T>> {
  static void* unwrap(void* target) { return &static_cast<std::optional<T>*>(target)->emplace(); }
  static constexpr ValueOps kOps{.unwrap = unwrap, .inner = &ReadOpsFor<T>()};
};

// The storage of a map last set back to absent (ResetValue), for the next map that is read to
// take: a list read into one reused record (ListSink) then allocates its records' maps once,
// not once an element. One per thread, as hosts are read in parallel.
template <typename V>
FlatMap<V>& SpareFlatMap() {
  thread_local FlatMap<V> spare;
  return spare;
}

template <typename V>
struct ReadOps<std::optional<FlatMap<V>>> {
  static void* unwrap(void* target) {
    return &static_cast<std::optional<FlatMap<V>>*>(target)->emplace(std::move(SpareFlatMap<V>()));
  }
  static constexpr ValueOps kOps{.unwrap = unwrap, .inner = &ReadOpsFor<FlatMap<V>>()};
};

// Sets a value that is read again back to its zero value, as assigning T{} does.
template <typename T>
void ResetValue(T& value) {
  value = T{};
}
template <typename V>
void ResetValue(std::optional<FlatMap<V>>& value) {
  if (!value) return;
  value->clear();
  SpareFlatMap<V>() = std::move(*value);
  value.reset();
}

template <typename T>
struct ReadOps<std::vector<T>> {
  static void begin(Frame& frame) { static_cast<std::vector<T>*>(frame.target)->clear(); }
  static Slot element(Frame& frame) {
    auto& items = *static_cast<std::vector<T>*>(frame.target);
    frame.index = items.size();
    return {&ReadOpsFor<T>(), &items.emplace_back()};
  }
  static void step(const Frame& frame, DecodeFailure& failure) { failure.AddIndex(frame.index); }
  static constexpr ContainerOps kArray{.begin = begin, .element = element, .step = step};
  static constexpr ValueOps kOps{.expected = "array", .array = &kArray};
};

// Maps keep the last of duplicate keys, as a parsed tree does. In a FlatMap the slot stays
// valid while its value is read: the next insertion, which may move the entries, comes with the
// next member.
template <typename Map>
struct StringMapReadOps {
  using V = typename Map::mapped_type;
  static void begin(Frame& frame) {
    auto& map = *static_cast<Map*>(frame.target);
    map.clear();
    // Most FlatMaps read are a device's few metrics: one allocation, not three.
    if constexpr (requires { map.reserve(4); }) map.reserve(4);
  }
  static Slot member(Frame& frame, std::string& key) {
    auto& map = *static_cast<Map*>(frame.target);
    typename Map::iterator it;
    if constexpr (requires { map.try_emplace(map.end(), std::move(key)); }) {
      it = map.try_emplace(map.end(), std::move(key));  // keys mostly arrive in order
    } else {
      it = map.try_emplace(std::move(key)).first;
    }
    it->second = V{};
    frame.key = &it->first;
    return {&ReadOpsFor<V>(), &it->second};
  }
  static void step(const Frame& frame, DecodeFailure& failure) { failure.AddKey(*frame.key); }
  static constexpr ContainerOps kObject{.begin = begin, .member = member, .step = step};
  static constexpr ValueOps kOps{.expected = "object", .object = &kObject};
};

template <typename V>
struct ReadOps<std::map<std::string, V>> : StringMapReadOps<std::map<std::string, V>> {};
template <typename V>
struct ReadOps<FlatMap<V>> : StringMapReadOps<FlatMap<V>> {};

// ---- Described records ----------------------------------------------------------------------

// Each occurrence of a member starts from the zero value, so that of duplicate members the last
// one wins (every occurrence is checked).
template <DescribedRecord T>
struct ReadOps<T> {
  static constexpr auto& kMembers = Codec<T>::kMembers.members;
  static constexpr size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(kMembers)>>;

  struct Entry {
    std::string_view name;
    Slot (*slot)(void* record);
  };

  template <size_t I>
  static Slot memberSlot(void* record) {
    auto& field = static_cast<T*>(record)->*std::get<I>(kMembers).field;
    using M = std::remove_cvref_t<decltype(field)>;
    ResetValue(field);
    return {&ReadOpsFor<M>(), &field};
  }

  template <size_t... Is>
  static constexpr std::array<Entry, kCount> table(std::index_sequence<Is...>) {
    return {Entry{std::get<Is>(kMembers).name, memberSlot<Is>}...};
  }
  static constexpr std::array<Entry, kCount> kTable = table(std::make_index_sequence<kCount>{});

  static void begin(Frame&) {}
  static Slot member(Frame& frame, std::string& key) {
    for (const Entry& entry : kTable) {
      if (entry.name == key) {
        frame.name = entry.name;
        return entry.slot(frame.target);
      }
    }
    frame.name = {};
    return {};
  }
  static void step(const Frame& frame, DecodeFailure& failure) {
    if (!frame.name.empty()) failure.AddMember(frame.name);
  }
  static constexpr ContainerOps kObject{.begin = begin, .member = member, .step = step};
  static constexpr ValueOps kOps{.expected = "object", .object = &kObject};
};

// ---- Lists read element by element ----------------------------------------------------------

// Keeps the storage of a record's member for reuse (the maps'); other members keep none.
template <typename T>
void KeepStorage(T&) {}
template <typename V>
void KeepStorage(std::optional<FlatMap<V>>& value) {
  ResetValue(value);
}

// A described record set back to its zero value, the storage of its maps kept for reuse. (A name
// of its own: g++ 12 mangles a constrained template like the unconstrained ResetValue, and a
// unit that used both for one record would define the symbol twice.)
template <DescribedRecord T>
void ResetRecord(T& record) {
  std::apply([&](const auto&... m) { (KeepStorage(record.*m.field), ...); },
             Codec<T>::kMembers.members);
  record = T{};
}

// The target of a list read one element at a time, for answers too long to hold as records:
// every element is decoded into item, which is reused (and so is its storage), and handed to
// each() as soon as it is complete. start() runs at the list's "[", again for each later
// occurrence of a duplicated member, whose list replaces the earlier one. (A quicker pass that
// turns unsure may have handed elements on; the full decode then reads the text again, and its
// lists replace them in the same way.) When present is false at the end there is no list.
template <typename T>
struct ListSink {
  std::function<void()> start;
  std::function<void(const T&)> each;
  T item{};
  bool present = false;  // the (last) occurrence was a list, not null or missing
  bool pending = false;  // item holds an element not yet handed on
  // Only whether the text decodes is wanted: a reader with a cheaper check of its own may use it
  // instead, and then still calls start() for each list but never each().
  bool check_only = false;
  // each() reads no member of an open record but its "type": a reader may check the others, as
  // the full decode does, and leave them out of item (AdditionalProperties absent).
  bool open_members_unused = false;
  // With check_only, where the last list stands in the text (from "[" to "]") when that check
  // found it canonical: compact, and every element exactly as the codec writes it back, so that
  // the list can be copied rather than decoded again; canonical_size is 0 when not.
  size_t canonical_at = 0;
  size_t canonical_size = 0;
};

template <typename T>
struct ReadOps<ListSink<T>> {
  static ListSink<T>& sinkOf(const Frame& frame) {
    return *static_cast<ListSink<T>*>(frame.target);
  }
  static void handOn(Frame& frame) {
    auto& sink = sinkOf(frame);
    if (!sink.pending) return;
    sink.pending = false;
    sink.each(sink.item);
    ++frame.index;
  }
  static void begin(Frame& frame) {
    auto& sink = sinkOf(frame);
    sink.present = true;
    sink.pending = false;
    frame.index = 0;
    sink.start();
  }
  static Slot element(Frame& frame) {
    handOn(frame);
    auto& sink = sinkOf(frame);
    ResetRecord(sink.item);
    sink.pending = true;
    return {&ReadOpsFor<T>(), &sink.item};
  }
  static bool end(Frame& frame, DecodeFailure&) {
    handOn(frame);
    return true;
  }
  static void step(const Frame& frame, DecodeFailure& failure) { failure.AddIndex(frame.index); }
  static constexpr ContainerOps kArray{
      .begin = begin, .element = element, .step = step, .end = end};
  static constexpr ValueOps kOps{.expected = "array", .array = &kArray};
};

// The record R with the list of its member List (a std::optional<std::vector<T>>) read into a
// ListSink instead: the other members are read into record as usual.
template <auto List, DescribedRecord R, typename T>
struct SinkRecord {
  R record{};
  ListSink<T>* sink = nullptr;
};

template <auto List, DescribedRecord R, typename T>
struct ReadOps<SinkRecord<List, R, T>> {
  using Target = SinkRecord<List, R, T>;
  // The JSON name of List.
  static constexpr std::string_view listName() {
    std::string_view name;
    std::apply(
        [&](const auto&... m) {
          auto match = [&](const auto& member) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member.field)>,
                                         std::remove_cvref_t<decltype(List)>>) {
              if (member.field == List) name = member.name;
            }
          };
          (match(m), ...);
        },
        Codec<R>::kMembers.members);
    return name;
  }
  static constexpr std::string_view kListName = listName();
  static_assert(!kListName.empty(), "List must be a member that R describes");

  static void begin(Frame&) {}
  static Slot member(Frame& frame, std::string& key) {
    auto* target = static_cast<Target*>(frame.target);
    if (key == kListName) {
      frame.name = kListName;
      target->sink->present = false;  // each occurrence starts absent, as a record member does
      return {&ReadOps<ListSink<T>>::kOps, target->sink};
    }
    frame.target = &target->record;
    Slot slot = ReadOps<R>::member(frame, key);
    frame.target = target;
    return slot;
  }
  static void step(const Frame& frame, DecodeFailure& failure) {
    if (!frame.name.empty()) failure.AddMember(frame.name);
  }
  static constexpr ContainerOps kObject{.begin = begin, .member = member, .step = step};
  static constexpr ValueOps kOps{.expected = "object", .object = &kObject};
};

// ---- Open records (read_ops.cpp) ------------------------------------------------------------

// Reads "type" into Type and every other member into AdditionalProperties, made present by the
// first such member.
struct OpenRecordTarget {
  std::string* type;
  std::optional<Object>* additional;
};
Slot ReadOpenRecordMember(const OpenRecordTarget& record, std::string& key);

template <OpenRecord T>
struct ReadOps<T> {
  static void begin(Frame&) {}
  static Slot member(Frame& frame, std::string& key) {
    auto* record = static_cast<T*>(frame.target);
    return ReadOpenRecordMember({&record->Type, &record->AdditionalProperties}, key);
  }
  static constexpr ContainerOps kObject{.begin = begin, .member = member};
  static constexpr ValueOps kOps{.expected = "object", .object = &kObject};
};

// ---- The API ------------------------------------------------------------------------------

// Decodes JSON text straight into a T, with the rules of FromJSON over a parsed tree and a
// nesting limit. Of duplicate members the last wins, but every occurrence must fit its type.
template <Readable T>
Result<T> FromJSONText(std::string_view text) {
  T out{};
  if (auto r = ReadJSONText(text, ReadOpsFor<T>(), &out, RootName<T>()); !r) {
    return Fail(r.error());
  }
  return out;
}

// FromJSONText<R> for a record whose member List (a std::optional<std::vector<T>>) may hold
// more elements than are worth keeping: they go one by one to sink (ListSink) instead, with the
// same checks and errors; the record's other members are returned, List left absent.
//
// Lists of the types that QuickReadEach follows (quick_read.h) are read by it first (those with
// open records only when sink.open_members_unused is set); the full decode runs when it is unsure.
template <auto List, DescribedRecord R, typename T>
Result<R> FromJSONTextEach(std::string_view text, ListSink<T>& sink) {
  if constexpr (QuickReadableList<R, T>) {
    constexpr bool kOpen = quick_detail::Quick<R>::kOpen || quick_detail::Quick<T>::kOpen;
    if (!kOpen || sink.open_members_unused) {
      if (auto out = QuickReadEach<R, T>(text, ReadOps<SinkRecord<List, R, T>>::kListName, sink)) {
        return std::move(*out);
      }
    }
  }
  SinkRecord<List, R, T> out{.sink = &sink};
  sink.present = false;
  if (auto r = ReadJSONText(text, ReadOps<SinkRecord<List, R, T>>::kOps, &out, RootName<R>()); !r) {
    return Fail(r.error());
  }
  return std::move(out.record);
}

// Reads a value as another record by writing it as JSON text and decoding that text: a
// DeviceDetail as CpuDetail, a settings object as FanSettings. Going through text keeps the
// integer checks meaningful (generic numbers are held as doubles).
template <Readable To, Encodable From>
Result<To> ConvertJSON(const From& value) {
  auto text = ToJSONText(value);
  if (!text) return Fail(text.error());
  return FromJSONText<To>(*text);
}

}  // namespace tarn::api::codec
