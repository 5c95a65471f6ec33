#pragma once

// What a command declares about its results for the generated command reference: the shape of
// the document it writes under -o json|yaml and the exit statuses it uses. Running the command
// never reads them.

#include <string>
#include <utility>
#include <vector>

namespace tarn::cli {

// One document a command writes to standard output with -o json (or yaml).
struct JSONShape {
  enum class Form {
    kObject,  // one object with `keys`
    kList,    // an array of such objects
    kValue,   // a plain JSON value (a text, a number); `note` says what it holds
  };
  Form form = Form::kObject;
  // Top-level keys in the order they are written; a key ending in "?" is left out when absent.
  std::vector<std::string> keys;
  // With several hosts the document becomes the list of per-host envelopes whose data is this
  // shape; false for a command that writes the same kind of document for any number of hosts.
  bool per_host = true;
  // When this shape applies ("with --history"); empty: always, or whenever no other does.
  std::string when;
  // One remark on what the form above does not say.
  std::string note;

  JSONShape When(std::string condition) && {
    when = std::move(condition);
    return std::move(*this);
  }
  JSONShape Note(std::string remark) && {
    note = std::move(remark);
    return std::move(*this);
  }
  JSONShape SameForAnyHosts() && {
    per_host = false;
    return std::move(*this);
  }
};

// An exit status a command gives a meaning of its own; a command that declares none exits 0 on
// success and 1 on any error.
struct ExitStatus {
  int code = 0;
  std::string meaning;
};

}  // namespace tarn::cli
