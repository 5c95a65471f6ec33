#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/duration.h"
#include "core/error.h"

namespace tarn::cli {

enum class FlagKind {
  kBool,         // --name, --name=false; never takes the next word as its value
  kString,       // --name value, --name=value, -n value, -nvalue, -n=value
  kInt,          // decimal (or 0x hexadecimal) integer
  kStringList,   // comma-separated and repeatable: --x a,b --x c gives a, b, c
  kStringArray,  // repeatable, each occurrence one entry, commas kept
  kDuration,     // "5s", "1m30s", "500ms"
};

class Command;

// Candidates for a flag's value computed when completion runs (the flag's own `word` so far);
// the command is the one being completed, its flags already parsed from the line.
using ValueCompleter = std::function<std::vector<std::string>(Command& cmd, std::string_view word)>;

// One command-line option. A flag writes its value either to a variable the command bound
// (typically a member of the command's options struct) or to storage of its own, read back
// through FlagSet's getters. Flags live at a fixed address for the lifetime of their set.
class Flag {
 public:
  using Target = std::variant<bool*, std::string*, int*, std::vector<std::string>*, Duration*>;

  Flag(std::string name, std::string usage, FlagKind kind, Target target);
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  // Builder-style settings, chained after the FlagSet call that made the flag.
  Flag& Short(char shorthand);
  Flag& Hide();
  // Fixed candidates offered by shell completion for the flag's value.
  Flag& CompleteWith(std::vector<std::string> values);
  // Candidates computed at completion time, offered after the fixed ones.
  Flag& CompleteWithFunc(ValueCompleter completer);
  // The value a bare "--name" gives, which makes the value optional: "--name=value" still sets
  // one, but the flag never takes the next word ("--debug" for 1, "--debug=2").
  Flag& OptionalValue(std::string bare_value);

  const std::string& name() const { return name_; }
  char Shorthand() const { return shorthand_; }
  const std::string& Usage() const { return usage_; }
  FlagKind kind() const { return kind_; }
  bool Hidden() const { return hidden_; }
  const std::vector<std::string>& Completions() const { return completions_; }
  const ValueCompleter& Completer() const { return value_completer_; }
  // The default in text form, as help shows it ("table", "5s", "[a,b]", "false").
  const std::string& DefaultText() const { return default_text_; }
  // True once the flag was given on the command line.
  bool Changed() const { return changed_; }
  // Whether the flag needs a value word ("--flag value"); false for bool flags and flags with
  // an optional value.
  bool TakesValue() const { return kind_ != FlagKind::kBool && bare_value_.empty(); }
  // What a bare "--name" sets: "true" for a bool flag, the optional value's default otherwise.
  std::string BareValue() const { return bare_value_.empty() ? "true" : bare_value_; }
  bool HasOptionalValue() const { return kind_ != FlagKind::kBool && !bare_value_.empty(); }
  // The type word shown in help after the flag name: "" for bool, "string", "int", "strings",
  // "stringArray", "duration".
  std::string TypeName() const;
  // The current value in text form (same notation as DefaultText()).
  std::string ValueText() const;
  // "--name" or "-n, --name", as errors name the flag.
  std::string DisplayName() const;

  // Parses and stores one occurrence's value and marks the flag as changed. List kinds replace
  // their default at the first occurrence and append afterwards. The error names the flag:
  // invalid argument "x" for "--count" flag: strconv.ParseInt: parsing "x": invalid syntax
  Result<void> Set(std::string_view text);

  const Target& target() const { return target_; }

 private:
  std::string name_;
  char shorthand_ = 0;
  std::string usage_;
  FlagKind kind_;
  Target target_;
  std::string default_text_;
  std::vector<std::string> completions_;
  ValueCompleter value_completer_;
  std::string bare_value_;
  bool hidden_ = false;
  bool changed_ = false;
};

// An ordered set of flags: a command's local flags or its persistent (inherited) flags.
// Each adder takes an optional target (nullptr: the flag keeps its own storage), the name, the
// default and the help text, stores the default in the target, and returns the flag for
// further settings: flags.String(&opts.output, "output", "table", "output format").Short('o').
class FlagSet {
 public:
  FlagSet() = default;
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  Flag& Bool(bool* target, std::string name, bool def, std::string usage);
  Flag& String(std::string* target, std::string name, std::string def, std::string usage);
  Flag& Int(int* target, std::string name, int def, std::string usage);
  Flag& StringList(std::vector<std::string>* target, std::string name, std::vector<std::string> def,
                   std::string usage);
  Flag& StringArray(std::vector<std::string>* target, std::string name,
                    std::vector<std::string> def, std::string usage);
  Flag& Duration(tarn::Duration* target, std::string name, tarn::Duration def, std::string usage);

  // The flag with that long name, or nullptr.
  Flag* Lookup(std::string_view name) const;
  Flag* LookupShort(char shorthand) const;
  // True when the flag exists and was given on the command line.
  bool Changed(std::string_view name) const;
  // Typed reads; fail with "flag accessed but not defined: name" for an unknown flag and
  // "trying to get bool value of flag of type string" for a kind mismatch.
  Result<bool> GetBool(std::string_view name) const;
  Result<std::string> GetString(std::string_view name) const;

  // In definition order.
  std::vector<Flag*> Flags() const;
  bool empty() const { return flags_.empty(); }

 private:
  template <typename T>
  Flag& add(T* target, std::string name, T def, std::string usage, FlagKind kind);

  std::vector<std::unique_ptr<Flag>> flags_;
  // Storage for flags defined without a target.
  std::vector<std::shared_ptr<void>> owned_;
};

}  // namespace tarn::cli
