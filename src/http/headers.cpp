/*
 * Keeps header fields as an ordered list of name-value pairs, so repeated names and their order
 * survive; every lookup scans the whole list and compares names case-insensitively in ASCII.
 */
#include "http/headers.h"

#include <algorithm>
#include <cctype>

namespace tarn::http {

namespace {
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

// A missing field and a field with an empty value both give "".
std::string Headers::Get(std::string_view name) const { return Find(name).value_or(""); }

std::optional<std::string> Headers::Find(std::string_view name) const {
  for (const auto& [k, v] : fields_) {
    // Only the first of several fields with the same name is returned.
    if (sameName(k, name)) return v;
  }
  return std::nullopt;
}

// Replaces every field of that name with one field, now placed at the end of the list.
void Headers::Set(std::string_view name, std::string value) {
  Del(name);
  Add(name, std::move(value));
}

void Headers::Add(std::string_view name, std::string value) {
  fields_.emplace_back(std::string(name), std::move(value));
}

void Headers::Del(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return sameName(f.first, name); });
}

}  // namespace tarn::http
