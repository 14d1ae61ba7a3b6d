#pragma once
// One row of the command table and the builders that make rows: a synchronous
// command, a pooled command (arguments read, then a worker on the blocking pool)
// and an in-task command (a body that reads its own arguments on the pool). A
// row without a body is known by name only and is served as an unknown name.
#include <concepts>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "bridge/command_args.hpp"
#include "bridge/command_call.hpp"
#include "bridge/command_reply.hpp"
#include "common/command_error.hpp"
#include "common/is_expected.hpp"
#include "common/worker_pool.hpp"
#include "core/app_context.hpp"

namespace tovanel {

enum class CommandKind { Sync, Async };

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  // The argument error of a call, without running anything.
  std::function<std::expected<void, std::string>(const CommandCall&)> check_args;
  // Reads the arguments, runs the body and replies exactly once. A synchronous
  // row is served on the command thread; an asynchronous row is served on the
  // calling thread and hands its work to the pool. Empty while no body is built.
  std::function<void(AppContext&, const CommandCall&, const ResponderPtr&)> serve;
};

// What the page receives when a pooled worker did not return (it threw or was
// cancelled): the family's CommandError with `error`, or, without a code, the
// description alone.
struct JoinFailure {
  std::string_view code;
  std::string text(const JoinError& error) const;
};

inline constexpr JoinFailure kPhotosTaskJoinFailed{"PHOTOS_TASK_JOIN_FAILED"};
inline constexpr JoinFailure kWallpaperWorkerFailed{"WALLPAPER_WORKER_FAILED"};
inline constexpr JoinFailure kFolderTaskJoinFailed{"FOLDER_TASK_JOIN_FAILED"};
inline constexpr JoinFailure kGalleryTaskJoinFailed{"GALLERY_TASK_JOIN_FAILED"};
inline constexpr JoinFailure kBareJoinFailure{};

// A body that reads its own arguments and replies itself, run on the pool.
using TaskBody = std::function<void(AppContext&, CommandCall, ResponderPtr)>;

// Marks a row whose body is not built yet.
struct NoBody {};

namespace command_detail {

// A body's outcome as value-or-rejection-text: bodies may return a plain value,
// nothing, or std::expected with a text or a CommandError as the failure.
template <class R>
auto normalize(R&& result) {
  using Raw = std::remove_cvref_t<R>;
  if constexpr (kIsExpected<Raw>) {
    using T = typename Raw::value_type;
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Out = std::expected<Value, std::string>;
    if (!result) return Out(std::unexpect, failure_text(std::move(result).error()));
    if constexpr (std::is_void_v<T>) {
      return Out(std::monostate{});
    } else {
      return Out(std::move(*result));
    }
  } else {
    return std::expected<Raw, std::string>(std::forward<R>(result));
  }
}

// Calls `body` with the application handle and the decoded values; a body that
// returns nothing counts as having returned std::monostate.
template <class Body, class Values>
auto invoke_body(Body& body, AppContext& app, Values&& values) {
  return std::apply(
      [&](auto&&... v) {
        using R = decltype(body(app, std::move(v)...));
        if constexpr (std::is_void_v<R>) {
          body(app, std::move(v)...);
          return std::expected<std::monostate, std::string>();
        } else {
          return normalize(body(app, std::move(v)...));
        }
      },
      std::forward<Values>(values));
}

// Writes a value with `writer`, which returns the JSON text, a JsonText or a
// ReplyText.
template <class Writer, class T>
ReplyText write_with(Writer& writer, T&& value) {
  using Written = std::remove_cvref_t<decltype(writer(std::forward<T>(value)))>;
  if constexpr (std::same_as<Written, JsonText>) {
    return writer(std::forward<T>(value)).text;
  } else {
    return ReplyText(writer(std::forward<T>(value)));
  }
}

template <class Outcome, class Writer>
void reply(Responder& responder, Outcome&& outcome, Writer& writer) {
  if (!outcome) {
    responder.reject(std::move(outcome).error());
    return;
  }
  auto written = write_with(writer, std::move(*outcome));
  if (written) {
    responder.resolve(std::move(*written));
  } else {
    responder.reject(std::move(written).error());
  }
}

struct DefaultWriter {
  template <class T>
  ReplyText operator()(T&& value) const {
    return write_reply(std::forward<T>(value));
  }
};

template <class... Kinds>
auto args_checker() {
  return [](const CommandCall& call) -> std::expected<void, std::string> {
    auto values = ArgList<Kinds...>::read(call);
    if (!values) return std::unexpected(std::move(values.error()));
    return {};
  };
}

}  // namespace command_detail

// A synchronous command. `body(AppContext&, values...)` runs on the command
// thread; it returns its value, nothing, or std::expected<value, text or
// CommandError>. The value is written by `writer` (returning the JSON text, a
// JsonText or a ReplyText), by default through write_reply.
template <class... Kinds, class Body = NoBody, class Writer = command_detail::DefaultWriter>
CommandEntry sync_command(std::string_view name, Body body = {}, Writer writer = {}) {
  CommandEntry entry{name, CommandKind::Sync, command_detail::args_checker<Kinds...>(), {}};
  if constexpr (!std::same_as<Body, NoBody>) {
    entry.serve = [body = std::move(body), writer = std::move(writer)](
                      AppContext& app, const CommandCall& call,
                      const ResponderPtr& responder) mutable {
      auto values = ArgList<Kinds...>::read(call);
      if (!values) return responder->reject(std::move(values.error()));
      command_detail::reply(*responder, command_detail::invoke_body(body, app, std::move(*values)),
                            writer);
    };
  }
  return entry;
}

// An asynchronous command whose work is one worker on the blocking pool. The
// arguments are read first, on the calling thread: an argument error starts no
// worker. `worker(AppContext&, values...)` returns as a synchronous body does;
// its error text reaches the page unchanged, a value goes through `writer`, and
// a worker that throws gives the `join` failure.
template <class... Kinds, class Worker = NoBody, class Writer = command_detail::DefaultWriter>
CommandEntry pooled_command(std::string_view name, JoinFailure join, Worker worker = {},
                            Writer writer = {}) {
  CommandEntry entry{name, CommandKind::Async, command_detail::args_checker<Kinds...>(), {}};
  if constexpr (!std::same_as<Worker, NoBody>) {
    entry.serve = [join, worker = std::move(worker), writer = std::move(writer)](
                      AppContext& app, const CommandCall& call, const ResponderPtr& responder) {
      auto values = ArgList<Kinds...>::read(call);
      if (!values) return responder->reject(std::move(values.error()));
      auto handle = app.pool.submit([worker, &app, values = std::move(*values)]() mutable {
        return command_detail::invoke_body(worker, app, std::move(values));
      });
      handle.on_complete([join, writer, responder](auto outcome) mutable {
        if (!outcome) return responder->reject(join.text(outcome.error()));
        command_detail::reply(*responder, std::move(*outcome), writer);
      });
    };
  }
  return entry;
}

// An asynchronous command whose body reads its own arguments and replies
// itself on a pool thread. Should it throw before replying, the page gets the
// description of the failure.
CommandEntry in_task_command(std::string_view name, TaskBody body = {});

}  // namespace tovanel
