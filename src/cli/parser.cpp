/*
 * Parses a command line in two steps. FindCommand follows subcommand names from the root to the
 * addressed command, then ParseFlags reads that command's flags from the remaining words and
 * returns the positionals. While walking, FindCommand decides whether a flag takes the next word
 * using only the flags of the command reached so far.
 */
#include "cli/parser.h"

#include <fmt/format.h>

namespace tarn::cli {

namespace {

// A bare "--" is not a long flag, and a lone "-" is not a short flag.
bool isLongFlag(const std::string& s) { return s.size() > 2 && s[0] == '-' && s[1] == '-'; }
bool isShortFlag(const std::string& s) { return s.size() > 1 && s[0] == '-' && s[1] != '-'; }

// Whether the word after `s` is the value of the flag `s` names, as far as `cmd` knows it.
bool consumesNext(const Command& cmd, const std::string& s) {
  if (isLongFlag(s)) {
    if (s.find('=') != std::string::npos) return false;
    const Flag* f = cmd.LookupFlag(std::string_view(s).substr(2));
    return f != nullptr && f->TakesValue();
  }
  // Only a lone "-o" can own the next word; attached or grouped forms such as "-ojson" are treated
  // as not taking it.
  if (isShortFlag(s) && s.size() == 2) {
    const Flag* f = cmd.LookupShortFlag(s[1]);
    return f != nullptr && f->TakesValue();
  }
  return false;
}

}  // namespace

FoundCommand FindCommand(Command& root, const Args& args) {
  FoundCommand found;
  found.cmd = &root;
  std::vector<bool> is_name(args.size(), false);
  for (size_t i = 0; i < args.size(); ++i) {
    if (found.cmd->disable_flag_parsing) break;
    const std::string& s = args[i];
    if (s == "--") break;
    if (isLongFlag(s) || isShortFlag(s)) {
      // Skips the value word: in "-o json get", with -o taking a value, "json" is passed over and
      // "get" is looked up as a child.
      if (consumesNext(*found.cmd, s)) ++i;
      continue;
    }
    Command* child = found.cmd->FindChild(s);
    if (child == nullptr) {
      found.stray_word = s;
      break;
    }
    is_name[i] = true;
    found.cmd = child;
  }
  // rest keeps the words in their original order: flags, their values, "--" and everything after
  // the point where the walk stopped.
  for (size_t i = 0; i < args.size(); ++i) {
    if (!is_name[i]) found.rest.push_back(args[i]);
  }
  return found;
}

Result<Args> ParseFlags(Command& cmd, const Args& args) {
  if (cmd.disable_flag_parsing) return args;
  Args positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") {
      // The "--" itself is dropped, and every later word becomes positional as it stands.
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        args.end());
      break;
    }
    if (s.size() >= 2 && s[0] == '-' && s[1] == '-') {
      std::string_view body = std::string_view(s).substr(2);
      if (body.empty() || body[0] == '-' || body[0] == '=') {
        return Fail(fmt::format("bad flag syntax: {}", s));
      }
      size_t eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      Flag* f = cmd.LookupFlag(name);
      if (f == nullptr) return Fail(fmt::format("unknown flag: --{}", name));
      Result<void> set;
      // An inline "=value" takes precedence even for bool flags ("--verbose=false"). Otherwise the
      // next word is the value whatever it looks like, so "--output -x" sets the value "-x".
      if (eq != std::string_view::npos) {
        set = f->Set(body.substr(eq + 1));
      } else if (!f->TakesValue()) {
        set = f->Set(f->BareValue());
      } else if (i + 1 < args.size()) {
        set = f->Set(args[++i]);
      } else {
        return Fail(fmt::format("flag needs an argument: {}", s));
      }
      if (!set) return Fail(set.error());
      continue;
    }
    if (s.size() >= 2 && s[0] == '-') {
      std::string_view shorthands = std::string_view(s).substr(1);
      while (!shorthands.empty()) {
        char c = shorthands[0];
        Flag* f = cmd.LookupShortFlag(c);
        if (f == nullptr) {
          return Fail(fmt::format("unknown shorthand flag: '{}' in -{}", c, shorthands));
        }
        std::string value;
        std::string_view rest;
        if (shorthands.size() > 2 && shorthands[1] == '=') {
          value = std::string(shorthands.substr(2));
        } else if (!f->TakesValue()) {
          value = f->BareValue();
          rest = shorthands.substr(1);
        } else if (shorthands.size() > 1) {
          value = std::string(shorthands.substr(1));
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return Fail(fmt::format("flag needs an argument: '{}' in -{}", c, shorthands));
        }
        if (auto set = f->Set(value); !set) return Fail(set.error());
        shorthands = rest;
      }
      continue;
    }
    positional.push_back(s);
  }
  return positional;
}

}  // namespace tarn::cli
