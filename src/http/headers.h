#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn::http {

// Header fields in the order they were added; names compare case-insensitively.
class Headers {
 public:
  // The first value of a field, or empty.
  std::string Get(std::string_view name) const;
  std::optional<std::string> Find(std::string_view name) const;
  // Replaces every value of the field with one value.
  void Set(std::string_view name, std::string value);
  void Add(std::string_view name, std::string value);
  void Del(std::string_view name);
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace tarn::http
