#pragma once

// A map from strings to values held as one sorted vector of pairs: the few entries of a small
// map in one allocation, found by binary search and walked in ascending byte order of their
// keys, as std::map<std::string, V> walks them. Setting a key that is already present replaces
// its value (the last of duplicate keys wins), also in the initializer-list constructor.
// Iterators and references are invalidated by every insertion; keys must not be changed
// through a mutable iterator.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

template <typename V>
class FlatMap {
 public:
  using key_type = std::string;
  using mapped_type = V;
  using value_type = std::pair<std::string, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  FlatMap() = default;
  FlatMap(std::initializer_list<value_type> entries) {
    entries_.reserve(entries.size());
    for (const auto& [key, value] : entries) insert_or_assign(key, value);
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  void reserve(size_t n) { entries_.reserve(n); }

  iterator find(std::string_view key) { return findIn(entries_, key); }
  const_iterator find(std::string_view key) const { return findIn(entries_, key); }
  bool contains(std::string_view key) const { return find(key) != end(); }

  V& at(std::string_view key) { return atIn(entries_, key); }
  const V& at(std::string_view key) const { return atIn(entries_, key); }

  // The value of key, inserted as V{} when absent.
  V& operator[](std::string_view key) { return try_emplace(std::string(key)).first->second; }

  // Inserts key with V{} unless present; the entry and whether it was inserted. Keys that
  // arrive in ascending order are appended without a search.
  std::pair<iterator, bool> try_emplace(std::string&& key) {
    if (entries_.empty() || entries_.back().first < key) {
      entries_.emplace_back(std::move(key), V{});
      return {entries_.end() - 1, true};
    }
    auto it = lower_bound(entries_, key);
    if (it != entries_.end() && it->first == key) return {it, false};
    return {entries_.emplace(it, std::move(key), V{}), true};
  }

  // Sets key to value, replacing the value of a key already present.
  iterator insert_or_assign(std::string key, V value) {
    auto [it, inserted] = try_emplace(std::move(key));
    it->second = std::move(value);
    return it;
  }

  friend bool operator==(const FlatMap&, const FlatMap&) = default;

 private:
  // The first entry whose key is not below key, in entries of either constness.
  template <typename Entries>
  static auto lower_bound(Entries& entries, std::string_view key) {
    return std::ranges::lower_bound(
        entries, key, {}, [](const value_type& entry) { return std::string_view(entry.first); });
  }
  template <typename Entries>
  static auto findIn(Entries& entries, std::string_view key) {
    auto it = lower_bound(entries, key);
    return it != entries.end() && it->first == key ? it : entries.end();
  }
  template <typename Entries>
  static auto& atIn(Entries& entries, std::string_view key) {
    auto it = findIn(entries, key);
    if (it == entries.end()) throw std::out_of_range("FlatMap::at");
    return it->second;
  }

  std::vector<value_type> entries_;
};

}  // namespace tarn
