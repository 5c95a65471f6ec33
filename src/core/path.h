#pragma once

#include <string>
#include <string_view>

namespace tarn {

// Lexical operations on slash-separated paths; nothing on disk is consulted.

// The shortest equivalent path: repeated and trailing slashes and "." elements are dropped,
// and each element followed by ".." is dropped together with it ("a/../../x" is "../x",
// "/../x" is "/x"). An empty path is ".".
std::string CleanPath(std::string_view path);

// The last element of a path ("tarn" for "bin/tarn/", "/" for "/", "." for "").
std::string PathBase(std::string_view path);

// Everything but the last element, cleaned ("/a" for "/a/b", "/" for "/a", "." for "a").
std::string PathDir(std::string_view path);

// The elements joined with "/" and cleaned; empty elements are left out.
std::string JoinPath(std::string_view a, std::string_view b);

}  // namespace tarn
