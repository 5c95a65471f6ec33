#include "output/jq/filter.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// libjq 1.6's headers declare C functions without extern "C" of their own.
extern "C" {
#include <jq.h>
}

#include "core/strings.h"

namespace tarn::output::jq {

namespace {

// The libjq entry points tarn uses, resolved at run time: linking libjq (and the regular
// expression library under it) would add its load time to every start of tarn.
struct JqApi {
  decltype(&::jq_init) init;
  decltype(&::jq_set_error_cb) set_error_cb;
  decltype(&::jq_compile) compile;
  decltype(&::jq_start) start;
  decltype(&::jq_next) next;
  decltype(&::jq_teardown) teardown;
  decltype(&::jq_set_attr) set_attr;
  decltype(&::jq_halted) halted;
  decltype(&::jq_get_exit_code) get_exit_code;
  decltype(&::jq_get_error_message) get_error_message;
  decltype(&::jv_get_kind) get_kind;
  decltype(&::jv_copy) copy;
  decltype(&::jv_free) free;
  decltype(&::jv_invalid_has_msg) invalid_has_msg;
  decltype(&::jv_invalid_get_msg) invalid_get_msg;
  decltype(&::jv_string_value) string_value;
  decltype(&::jv_string_length_bytes) string_length_bytes;
  decltype(&::jv_number_value) number_value;
  decltype(&::jv_dump_string) dump_string;
  decltype(&::jv_parse_sized) parse_sized;
  decltype(&::jv_string) string;
  decltype(&::jv_array) array;
};

template <typename F>
bool resolveJq(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(lib, name));
  return out != nullptr;
}

Result<JqApi> loadJqApi() {
  auto fail = [](const char* reason) {
    return Fail(std::string("loading libjq: ") + (reason != nullptr ? reason : "unknown error"));
  };
  void* lib = dlopen("libjq.so.1", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return fail(dlerror());
  JqApi api{};
  bool ok =
      resolveJq(lib, "jq_init", api.init) && resolveJq(lib, "jq_set_error_cb", api.set_error_cb) &&
      resolveJq(lib, "jq_compile", api.compile) && resolveJq(lib, "jq_start", api.start) &&
      resolveJq(lib, "jq_next", api.next) && resolveJq(lib, "jq_teardown", api.teardown) &&
      resolveJq(lib, "jq_set_attr", api.set_attr) && resolveJq(lib, "jq_halted", api.halted) &&
      resolveJq(lib, "jq_get_exit_code", api.get_exit_code) &&
      resolveJq(lib, "jq_get_error_message", api.get_error_message) &&
      resolveJq(lib, "jv_get_kind", api.get_kind) && resolveJq(lib, "jv_copy", api.copy) &&
      resolveJq(lib, "jv_free", api.free) &&
      resolveJq(lib, "jv_invalid_has_msg", api.invalid_has_msg) &&
      resolveJq(lib, "jv_invalid_get_msg", api.invalid_get_msg) &&
      resolveJq(lib, "jv_string_value", api.string_value) &&
      resolveJq(lib, "jv_string_length_bytes", api.string_length_bytes) &&
      resolveJq(lib, "jv_number_value", api.number_value) &&
      resolveJq(lib, "jv_dump_string", api.dump_string) &&
      resolveJq(lib, "jv_parse_sized", api.parse_sized) &&
      resolveJq(lib, "jv_string", api.string) && resolveJq(lib, "jv_array", api.array);
  if (!ok) {
    auto err = fail(dlerror());
    dlclose(lib);
    return err;
  }
  return api;
}

Result<const JqApi*> jqApi() {
  // Loaded on first use and never freed, like libcurl.
  static std::once_flag once;
  static const Result<JqApi>* loaded = nullptr;
  std::call_once(once, [] { loaded = new Result<JqApi>(loadJqApi()); });
  if (!*loaded) return Fail(loaded->error());
  return &**loaded;
}

// The text of a string value, or the compact JSON of any other; takes v.
std::string jqText(const JqApi& api, jv v) {
  if (api.get_kind(v) == JV_KIND_STRING) {
    std::string text(api.string_value(v), api.string_length_bytes(api.copy(v)));
    api.free(v);
    return text;
  }
  jv dumped = api.dump_string(v, 0);
  std::string text = api.get_kind(dumped) == JV_KIND_STRING ? api.string_value(dumped) : "";
  api.free(dumped);
  return text;
}

// What the compile error callback gathers while a program compiles.
struct JqMessages {
  const JqApi* api = nullptr;
  std::vector<std::string> texts;
};

// Messages reported after compilation (none are expected) are dropped: nothing of jq's may reach
// standard error. data is the JqApi.
void dropJqMessage(void* data, jv message) { static_cast<const JqApi*>(data)->free(message); }

// jq's compile messages look like "jq: error: <what> at <top-level>, line 1:\n<program>";
// the count at the end ("jq: 1 compile error") says nothing the messages do not.
void collectJqMessage(void* data, jv message) {
  auto* messages = static_cast<JqMessages*>(data);
  const JqApi& api = *messages->api;
  if (api.get_kind(message) == JV_KIND_INVALID) message = api.invalid_get_msg(message);
  std::string text = jqText(api, message);
  if (auto newline = text.find('\n'); newline != std::string::npos) text.resize(newline);
  if (text.starts_with("jq: error: ")) text.erase(0, 11);
  if (text.ends_with(':')) text.pop_back();
  bool count = text.starts_with("jq: ") && text.find(" compile error") != std::string::npos;
  if (!count && !text.empty()) messages->texts.push_back(std::move(text));
}

// The error of a run that jq_next ended with an invalid value carrying a message; takes v.
Error jqRuntimeError(const JqApi& api, jv v) {
  jv message = api.invalid_get_msg(v);
  if (api.get_kind(message) == JV_KIND_STRING) return Error("jq: error: " + jqText(api, message));
  return Error("jq: error: " + jqText(api, message) + " (not a string)");
}

// The outcome of a halted run: halt and halt_error with status 0 succeed; another status fails
// with the value halt_error was given (a string as its text without a final newline).
Result<void> jqHaltOutcome(const JqApi& api, jq_state* state) {
  jv code = api.get_exit_code(state);
  bool failed = api.get_kind(code) == JV_KIND_NUMBER && api.number_value(code) != 0;
  double status = failed ? api.number_value(code) : 0;
  api.free(code);
  if (!failed) return Ok();
  jv message = api.get_error_message(state);
  std::string text;
  if (api.get_kind(message) == JV_KIND_INVALID) {
    api.free(message);
  } else {
    text = jqText(api, message);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) return Fail(Error::Format("jq: halt_error with exit status {}", status));
  return Fail(std::move(text));
}

}  // namespace

Result<void> Load() {
  auto api = jqApi();
  if (!api) return Fail(std::move(api.error()));
  return Ok();
}

Filter::~Filter() {
  if (state_ == nullptr) return;
  if (auto api = jqApi()) (*api)->teardown(&state_);
}

Result<std::shared_ptr<Filter>> Compile(std::string_view program) {
  auto loaded = jqApi();
  if (!loaded) return Fail(std::move(loaded.error()));
  const JqApi& api = **loaded;
  jq_state* state = api.init();
  if (state == nullptr) return Fail("jq: out of memory");
  std::shared_ptr<Filter> filter(new Filter(state));
  // The callback's data lives on this frame only: it is replaced by a sink before returning.
  JqMessages messages{.api = &api};
  api.set_error_cb(state, collectJqMessage, &messages);
  // No module search path: import and include find nothing on disk (and libjq 1.6 aborts on an
  // import when the path is not set at all).
  api.set_attr(state, api.string("JQ_LIBRARY_PATH"), api.array());
  std::string text(program);
  int compiled = api.compile(state, text.c_str());
  api.set_error_cb(state, dropJqMessage, const_cast<JqApi*>(&api));
  if (compiled == 0) {
    if (messages.texts.empty()) return Fail("jq: compile error");
    return Fail(Join(messages.texts, "; "));
  }
  return filter;
}

Result<void> Filter::Run(std::string_view document, std::ostream& out) {
  auto loaded = jqApi();
  if (!loaded) return Fail(std::move(loaded.error()));
  const JqApi& api = **loaded;
  if (document.size() > static_cast<size_t>(INT32_MAX)) return Fail("jq: document too large");
  std::lock_guard<std::mutex> lock(mu_);
  jv input = api.parse_sized(document.data(), static_cast<int>(document.size()));
  if (api.get_kind(input) == JV_KIND_INVALID) {
    jv message = api.invalid_get_msg(input);
    return Fail("jq: reading the document: " + jqText(api, message));
  }
  api.start(state_, input, 0);
  for (;;) {
    jv result = api.next(state_);
    if (api.get_kind(result) != JV_KIND_INVALID) {
      out << jqText(api, result) << '\n';
      continue;
    }
    if (api.invalid_has_msg(api.copy(result))) {
      out.flush();
      return Fail(jqRuntimeError(api, result));
    }
    api.free(result);
    break;
  }
  out.flush();
  if (api.halted(state_) != 0) return jqHaltOutcome(api, state_);
  return Ok();
}

}  // namespace tarn::output::jq
