#pragma once

// Rendering of the results of one call per profile: the single-profile form (plain output, the
// host's error is the command's error) and the multi-profile forms (merged table with a PROFILE
// column, one block per profile, a list of envelopes in JSON or YAML), plus the report of failed
// profiles. All output goes through the injected streams.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"
#include "output/color.h"
#include "output/encode.h"
#include "output/streams.h"
#include "output/table.h"
#include "render/host_result.h"
#include "render/to_json.h"

namespace tarn::render {

inline constexpr std::string_view kNoData = "(no data)";
inline constexpr std::string_view kProfileColumn = "PROFILE";

// One profile's entry in the structured multi-profile document.
template <typename T>
struct wrapped {
  std::string Profile;
  std::optional<T> Data;  // present for a successful profile
  std::string Error;      // the error's message for a failed one
};

// {"profile": ..., "data": ...} or {"profile": ..., "error": ...}; data is whatever the value's
// JSON form is, so an absent value can be null and an empty list [].
template <typename T>
nlohmann::ordered_json ToJSON(const wrapped<T>& w) {
  auto out = nlohmann::ordered_json::object();
  out["profile"] = w.Profile;
  if (w.Data) out["data"] = AsJSON(*w.Data);
  if (!w.Error.empty()) out["error"] = w.Error;
  return out;
}

// The nesting depth at which JSON writes each host's value among that many results: the bare
// value alone, inside the list and its entry otherwise.
constexpr int JSONDepth(size_t results) { return results == 1 ? 0 : 2; }

// "%d of %d profiles failed".
Error FailureSummary(size_t failed, size_t total);

// Writes the heading of one profile's block to streams.out: before every block but the first
// (first is cleared here) an empty line and a grey rule of 40 "─", then the bold
// "profile: <alias>".
void profileHeader(output::Streams& streams, bool& first, std::string_view profile);

// For each failed result in order, writes "error: <profile>: <message>" (the label red) to
// streams.err; returns "%d of %d profiles failed" when any failed.
template <typename T>
Result<void> ReportErrors(output::Streams& streams, const std::vector<HostResult<T>>& results) {
  size_t failed = 0;
  for (const auto& result : results) {
    if (!result.Err) continue;
    ++failed;
    *streams.err << streams.color.Red("error:") << ' ' << result.Profile << ": "
                 << result.Err->message() << '\n';
  }
  streams.err->flush();
  if (failed > 0) return Fail(FailureSummary(failed, results.size()));
  return Ok();
}

namespace detail {
// Calls a renderer that returns Result<void> or nothing.
template <typename Fn, typename... Args>
Result<void> callRenderer(Fn& fn, Args&&... args) {
  if constexpr (std::is_void_v<std::invoke_result_t<Fn&, Args...>>) {
    fn(std::forward<Args>(args)...);
    return Ok();
  } else {
    return fn(std::forward<Args>(args)...);
  }
}
}  // namespace detail

// The switch under every renderer. One result: its error unchanged (nothing printed), or
// single(value). Any other count: multi(results), then ReportErrors unless multi failed.
// single takes const T&, multi the whole list; each returns Result<void> or nothing.
template <typename T, typename Single, typename Multi>
Result<void> Render(output::Streams& streams, const std::vector<HostResult<T>>& results,
                    Single&& single, Multi&& multi) {
  if (results.size() == 1) {
    if (results.front().Err) return Fail(*results.front().Err);
    return detail::callRenderer(single, results.front().Value);
  }
  if (auto r = detail::callRenderer(multi, results); !r) return r;
  return ReportErrors(streams, results);
}

namespace detail {
// Adds the rows of body to merged, each after a first cell holding profile.
void AddProfileRows(output::Rows& merged, std::string_view profile, const output::Rows& body);
void AddProfileRows(output::Rows& merged, std::string_view profile,
                    const std::vector<std::vector<std::string>>& body);
}  // namespace detail

// Human table. rows(value) gives a value's rows, as lists of cells or as output::Rows. One
// profile: the table, or the empty text alone when there are no rows. Several: with the streams'
// per-profile setting one headed table (or the empty text) per successful profile; otherwise one
// table with a leading PROFILE column over all successful profiles' rows, or the empty text when
// there are none.
template <typename T, typename RowFn>
Result<void> Table(output::Streams& streams, const std::vector<HostResult<T>>& results,
                   const std::vector<std::string>& header, RowFn&& rows,
                   std::string_view empty = kNoData) {
  auto print = [&](const std::vector<std::string>& head, const auto& body) {
    if (body.empty()) {
      *streams.out << empty << '\n';
      streams.out->flush();
    } else {
      output::Table(streams, head, body);
    }
  };
  auto single = [&](const T& value) { print(header, rows(value)); };
  auto multi = [&](const std::vector<HostResult<T>>& list) {
    if (streams.per_profile) {
      bool first = true;
      for (const auto& result : list) {
        if (result.Err) continue;
        profileHeader(streams, first, result.Profile);
        print(header, rows(result.Value));
      }
      return;
    }
    std::vector<std::string> merged_header{std::string(kProfileColumn)};
    merged_header.insert(merged_header.end(), header.begin(), header.end());
    output::Rows merged;
    for (const auto& result : list) {
      if (result.Err) continue;
      detail::AddProfileRows(merged, result.Profile, rows(result.Value));
    }
    print(merged_header, merged);
  };
  return Render(streams, results, single, multi);
}

// Human key-value blocks. pairs(value) gives a value's pairs. Several profiles always give one
// headed block per successful profile, whatever the per-profile setting.
template <typename T, typename PairFn>
Result<void> KV(output::Streams& streams, const std::vector<HostResult<T>>& results,
                PairFn&& pairs) {
  auto single = [&](const T& value) { output::KV(streams, pairs(value)); };
  auto multi = [&](const std::vector<HostResult<T>>& list) {
    bool first = true;
    for (const auto& result : list) {
      if (result.Err) continue;
      profileHeader(streams, first, result.Profile);
      output::KV(streams, pairs(result.Value));
    }
  };
  return Render(streams, results, single, multi);
}

// Structured output in the streams' format (output::Encode). One profile: its error unchanged
// with nothing written, or the bare value. Several: a list of wrapped entries in order; when any
// profile failed, silence_errors() is called (the command's "Error:" line would spoil the
// document) and "%d of %d profiles failed" is returned. An encoding error is returned first.
// The document is written value by value (StreamAsJSON), never as one tree; expected_size is
// passed on to output::EncodeWith. Values may come as encode::JSONText written at the depth
// JSONDepth gives. in_chunks: the values cannot fail to be written (no non-finite numbers), so
// the document goes out as it is written (output::EncodeInChunks) rather than held whole.
template <typename T>
Result<void> JSON(output::Streams& streams, const std::function<void()>& silence_errors,
                  const std::vector<HostResult<T>>& results, size_t expected_size = 0,
                  bool in_chunks = false) {
  auto encode = [&](const std::function<void(encode::JSONStream&)>& write) {
    return in_chunks ? output::EncodeInChunks(streams, write)
                     : output::EncodeWith(streams, write, expected_size);
  };
  if (results.size() == 1) {
    if (results.front().Err) return Fail(*results.front().Err);
    if constexpr (std::is_same_v<T, encode::JSONText>) {
      return output::EncodeText(streams, results.front().Value.text);
    }
    return encode([&](encode::JSONStream& out) { StreamAsJSON(out, results.front().Value); });
  }
  size_t failed = 0;
  for (const auto& result : results) failed += result.Err ? 1 : 0;
  // Each entry as ToJSON(wrapped<T>) gives it.
  auto list = [&](encode::JSONStream& out) {
    out.BeginArray();
    for (const auto& result : results) {
      out.BeginObject();
      out.Key("profile");
      out.String(result.Profile);
      if (!result.Err) {
        out.Key("data");
        StreamAsJSON(out, result.Value);
      } else if (!result.Err->message().empty()) {
        out.Key("error");
        out.String(result.Err->message());
      }
      out.EndObject();
    }
    out.EndArray();
  };
  if (auto r = encode(list); !r) return r;
  if (failed > 0) {
    if (silence_errors) silence_errors();
    return Fail(FailureSummary(failed, results.size()));
  }
  return Ok();
}

}  // namespace tarn::render
