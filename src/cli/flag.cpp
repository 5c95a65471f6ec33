/*
 * Defines command-line flags that each bind a name to one typed variable and the set that creates
 * and finds them. FlagSet::add writes the default into the variable, which is either the caller's
 * or storage the set owns, before the Flag is built. The Flag's constructor can therefore record
 * that default as text. Flag::Set parses a word from the command line according to the variable's
 * type and stores it. A failed parse leaves the flag unchanged and returns an error that names the
 * flag. Lookups scan the flags in the order they were added, and the typed getters read the bound
 * variable back.
 */
#include "cli/flag.h"

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/strings.h"

namespace tarn::cli {

namespace {

// Shows a list the way help prints list defaults and values, for example {"a","b"} as "[a,b]".
std::string listText(const std::vector<std::string>& values) {
  return "[" + Join(values, ",") + "]";
}

// Accepts only these twelve spellings, and the match is exact: " true" or "yes" fails.
Result<bool> parseBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "true" || text == "TRUE" ||
      text == "True") {
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "false" || text == "FALSE" ||
      text == "False") {
    return false;
  }
  return Fail(fmt::format("strconv.ParseBool: parsing {}: invalid syntax", Quote(text)));
}

// Parses a whole word as an int and fails on anything else.
Result<int> parseInt(std::string_view text) {
  std::string s(text);
  auto syntax = [&] {
    return Fail(fmt::format("strconv.ParseInt: parsing {}: invalid syntax", Quote(text)));
  };
  // strtoll skips leading blanks and accepts a lone sign; neither is a number here.
  if (s.empty() || s[0] == ' ' || s[0] == '\t' || s[0] == '\n') return syntax();
  errno = 0;
  char* end = nullptr;
  // Base 0 reads the prefix as part of the number, so "0x10" gives 16 and "010" gives 8.
  long long v = std::strtoll(s.c_str(), &end, 0);
  // No digits were read, for example "" or "-", or text follows the number, as in "12abc".
  if (end == s.c_str() || *end != '\0') return syntax();
  // ERANGE catches values beyond long long. The explicit bounds catch values that fit long long
  // but not int, such as 3000000000.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    return Fail(fmt::format("strconv.ParseInt: parsing {}: value out of range", Quote(text)));
  }
  return static_cast<int>(v);
}

std::vector<std::string> splitList(std::string_view text) {
  // An empty value gives an empty list, not a list holding one empty string.
  if (text.empty()) return {};
  return Split(text, ',');
}

}  // namespace

Flag::Flag(std::string name, std::string usage, FlagKind kind, Target target)
    : name_(std::move(name)), usage_(std::move(usage)), kind_(kind), target_(target) {
  // add has already written the default into the target, so this records the default as text.
  default_text_ = ValueText();
}

Flag& Flag::Short(char shorthand) {
  shorthand_ = shorthand;
  return *this;
}

Flag& Flag::Hide() {
  hidden_ = true;
  return *this;
}

Flag& Flag::CompleteWith(std::vector<std::string> values) {
  completions_ = std::move(values);
  return *this;
}

Flag& Flag::CompleteWithFunc(ValueCompleter completer) {
  value_completer_ = std::move(completer);
  return *this;
}

Flag& Flag::OptionalValue(std::string bare_value) {
  bare_value_ = std::move(bare_value);
  return *this;
}

std::string Flag::TypeName() const {
  switch (kind_) {
    case FlagKind::kBool:
      return "";
    case FlagKind::kString:
      return "string";
    case FlagKind::kInt:
      return "int";
    case FlagKind::kStringList:
      return "strings";
    case FlagKind::kStringArray:
      return "stringArray";
    case FlagKind::kDuration:
      return "duration";
  }
  return "";
}

// Renders the bound variable's current value as text, for example "true", "42", "[a,b]" or a
// formatted duration.
std::string Flag::ValueText() const {
  return std::visit(
      [](auto* p) -> std::string {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, bool>) {
          return *p ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return *p;
        } else if constexpr (std::is_same_v<T, int>) {
          return std::to_string(*p);
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          return listText(*p);
        } else {
          return FormatDuration(*p);
        }
      },
      target_);
}

std::string Flag::DisplayName() const {
  if (shorthand_ != 0) return fmt::format("-{}, --{}", shorthand_, name_);
  return "--" + name_;
}

// Parses `text` into the bound variable according to the type the variant holds.
Result<void> Flag::Set(std::string_view text) {
  Result<void> result = std::visit(
      [&](auto* p) -> Result<void> {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, bool>) {
          auto v = parseBool(text);
          if (!v) return Fail(v.error());
          *p = *v;
        } else if constexpr (std::is_same_v<T, std::string>) {
          *p = std::string(text);
        } else if constexpr (std::is_same_v<T, int>) {
          auto v = parseInt(text);
          if (!v) return Fail(v.error());
          *p = *v;
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          std::vector<std::string> values;
          // A string list splits its value at commas, so "a,b" adds two entries. A string array
          // keeps the whole value as one entry.
          if (kind_ == FlagKind::kStringList) {
            values = splitList(text);
          } else {
            values.emplace_back(text);
          }
          // The first Set on a list replaces the default, and later ones append. For example, a
          // default of [x] with --f a,b --f c gives [a,b,c].
          if (!changed_) p->clear();
          p->insert(p->end(), values.begin(), values.end());
        } else {
          auto v = ParseDuration(text);
          if (!v) return Fail(v.error());
          *p = *v;
        }
        return Ok();
      },
      target_);
  // The type's own parse error is wrapped with the value and the flag's display name, for example:
  // invalid argument "abc" for "-n, --limit" flag.
  if (!result) {
    return Fail(Error::Wrapf(result.error(), "invalid argument {} for {} flag: {}", Quote(text),
                             Quote(DisplayName())));
  }
  // Only a successful Set marks the flag as given. A value that fails to parse leaves Changed()
  // false.
  changed_ = true;
  return Ok();
}

template <typename T>
Flag& FlagSet::add(T* target, std::string name, T def, std::string usage, FlagKind kind) {
  if (target == nullptr) {
    auto storage = std::make_shared<T>();
    target = storage.get();
    owned_.push_back(std::move(storage));
  }
  *target = std::move(def);
  flags_.push_back(std::make_unique<Flag>(std::move(name), std::move(usage), kind, target));
  return *flags_.back();
}

Flag& FlagSet::Bool(bool* target, std::string name, bool def, std::string usage) {
  return add(target, std::move(name), def, std::move(usage), FlagKind::kBool);
}
Flag& FlagSet::String(std::string* target, std::string name, std::string def, std::string usage) {
  return add(target, std::move(name), std::move(def), std::move(usage), FlagKind::kString);
}
Flag& FlagSet::Int(int* target, std::string name, int def, std::string usage) {
  return add(target, std::move(name), def, std::move(usage), FlagKind::kInt);
}
Flag& FlagSet::StringList(std::vector<std::string>* target, std::string name,
                          std::vector<std::string> def, std::string usage) {
  return add(target, std::move(name), std::move(def), std::move(usage), FlagKind::kStringList);
}
Flag& FlagSet::StringArray(std::vector<std::string>* target, std::string name,
                           std::vector<std::string> def, std::string usage) {
  return add(target, std::move(name), std::move(def), std::move(usage), FlagKind::kStringArray);
}
Flag& FlagSet::Duration(tarn::Duration* target, std::string name, tarn::Duration def,
                        std::string usage) {
  return add(target, std::move(name), def, std::move(usage), FlagKind::kDuration);
}

Flag* FlagSet::Lookup(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name() == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::LookupShort(char shorthand) const {
  for (const auto& f : flags_) {
    // A shorthand of 0 means "none" and never matches, even against flags that have no shorthand.
    if (shorthand != 0 && f->Shorthand() == shorthand) return f.get();
  }
  return nullptr;
}

bool FlagSet::Changed(std::string_view name) const {
  const Flag* f = Lookup(name);
  return f != nullptr && f->Changed();
}

namespace {

// Reads a flag's value as type T. It fails when no flag has that name or when the variable bound
// to the flag is not a T. On success it returns a copy.
template <typename T>
Result<T> getTyped(const Flag* f, std::string_view name, std::string_view want) {
  if (f == nullptr) return Fail(fmt::format("flag accessed but not defined: {}", name));
  // String lists and string arrays share their storage type; either reads as a list.
  T* const* p = std::get_if<T*>(&f->target());
  if (p == nullptr) {
    // A bool flag's TypeName is empty, so "bool" is put in its place to give a readable message.
    return Fail(fmt::format("trying to get {} value of flag of type {}", want,
                            f->kind() == FlagKind::kBool ? "bool" : f->TypeName()));
  }
  return **p;
}

}  // namespace

Result<bool> FlagSet::GetBool(std::string_view name) const {
  return getTyped<bool>(Lookup(name), name, "bool");
}
Result<std::string> FlagSet::GetString(std::string_view name) const {
  return getTyped<std::string>(Lookup(name), name, "string");
}

// Returns the flags in the order they were added. The set keeps ownership of them.
std::vector<Flag*> FlagSet::Flags() const {
  std::vector<Flag*> out;
  out.reserve(flags_.size());
  for (const auto& f : flags_) out.push_back(f.get());
  return out;
}

}  // namespace tarn::cli
