#pragma once
// One row of the command table and the builders that make rows: a synchronous
// command, a pooled command (arguments read, then a worker on the blocking
// pool), a shell operation (served at once) and an in-task command (a body
// that reads its own arguments on the pool). Each row names the windows that
// may call it. A row without a body is known by name only and is served as an
// unknown name.
#include <concepts>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/command_args.hpp"
#include "bridge/command_call.hpp"
#include "bridge/reply_json.hpp"
#include "bridge/window_permissions.hpp"
#include "common/command_error.hpp"
#include "common/failure_of.hpp"
#include "common/is_expected.hpp"
#include "common/result.hpp"
#include "common/worker_pool.hpp"
#include "core/app_context.hpp"

namespace tovanel {

enum class CommandKind {
  // One at a time, in arrival order, on the command thread.
  Sync,
  // Handed to the pool at once; several may run together.
  Async,
  // Served at once on the calling thread: the shell's own quick operations.
  Immediate,
  // One at a time, in arrival order, on a queue of their own on the pool:
  // bodies that wait on the network (and those that must keep their order
  // with them), so that they hold up no other command.
  Network,
};

// Who calls a command. The test of the page code holds every row to it: a row
// of the pages must be reached from a page, any other row from none.
enum class Callers {
  Pages,
  // Only WebDriver sessions of --automation runs.
  Automation,
  // Nothing at present; kept as a command of the windows it names.
  Nobody,
};

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  // The windows that may call it; a call from any other is refused.
  WindowSet windows;
  // The argument keys it reads.
  std::vector<std::string_view> arg_keys;
  Callers callers = Callers::Pages;
  // The argument error of a call, without running anything.
  std::function<Result<void, std::string>(const CommandCall&)> check_args;
  // Reads the arguments, runs the body and replies exactly once. A synchronous
  // row is served on the command thread, any other on the calling thread (an
  // asynchronous one hands its work to the pool). Empty while no body is built.
  std::function<void(AppContext&, const CommandCall&, const ResponderPtr&)> serve;

  // The same row, called by `others` rather than the pages.
  CommandEntry called_by(Callers others) && {
    callers = others;
    return std::move(*this);
  }
};

// What the page receives when a pooled worker did not return (it threw or was
// cancelled): the family's CommandError with `error`, or, without a code, the
// description alone.
struct JoinFailure {
  std::string_view code;
  CommandError error(const JoinError& join) const;
};

inline constexpr JoinFailure kPhotosTaskJoinFailed{"PHOTOS_TASK_JOIN_FAILED"};
inline constexpr JoinFailure kWallpaperWorkerFailed{"WALLPAPER_WORKER_FAILED"};
inline constexpr JoinFailure kFolderTaskJoinFailed{"FOLDER_TASK_JOIN_FAILED"};
inline constexpr JoinFailure kGalleryTaskJoinFailed{"GALLERY_TASK_JOIN_FAILED"};
inline constexpr JoinFailure kBareJoinFailure{};

namespace command_detail {

// A body's outcome as value-or-rejection-text: bodies return a plain value,
// nothing, or std::expected with a CommandError as the failure, whose text is
// made here and nowhere before.
template <class R>
auto normalize(R&& result) {
  using Raw = std::remove_cvref_t<R>;
  if constexpr (kIsExpected<Raw>) {
    static_assert(std::same_as<typename Raw::error_type, CommandError>,
                  "a command body fails with a CommandError");
    using T = typename Raw::value_type;
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Out = Result<Value, std::string>;
    if (!result) return Out(std::unexpect, text(std::move(result).error()));
    if constexpr (std::is_void_v<T>) {
      return Out(std::monostate{});
    } else {
      return Out(std::move(*result));
    }
  } else {
    return Result<Raw, std::string>(std::forward<R>(result));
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
          return Result<std::monostate, std::string>();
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
  return [](const CommandCall& call) -> Result<void, std::string> {
    TRY(ArgList<Kinds...>::read(call));
    return {};
  };
}

template <class Kind>
concept NamedArg = requires {
  { Kind::key() } -> std::convertible_to<std::string_view>;
};

template <class... Kinds>
std::vector<std::string_view> arg_keys() {
  std::vector<std::string_view> keys;
  (
      [&] {
        if constexpr (NamedArg<Kinds>) keys.push_back(Kinds::key());
      }(),
      ...);
  return keys;
}

template <class... Kinds>
CommandEntry row(std::string_view name, CommandKind kind, WindowSet windows) {
  return CommandEntry{
      name, kind, windows, arg_keys<Kinds...>(), Callers::Pages, args_checker<Kinds...>(), {}};
}

// Reads the arguments, runs the body and replies, on the calling thread.
template <class... Kinds, class Body, class Writer>
auto served_here(Body body, Writer writer) {
  return [body = std::move(body), writer = std::move(writer)](
             AppContext& app, const CommandCall& call, const ResponderPtr& responder) mutable {
    auto values = ArgList<Kinds...>::read(call);
    if (!values) return responder->reject(std::move(values.error()));
    reply(*responder, invoke_body(body, app, std::move(*values)), writer);
  };
}

// A row of `kind` whose body is served by served_here.
template <class... Kinds, class Body, class Writer>
CommandEntry served_row(std::string_view name, CommandKind kind, WindowSet windows, Body body,
                        Writer writer) {
  CommandEntry entry = row<Kinds...>(name, kind, windows);
  entry.serve = served_here<Kinds...>(std::move(body), std::move(writer));
  return entry;
}

}  // namespace command_detail

// A synchronous command. `body(AppContext&, values...)` runs on the command
// thread; it returns its value, nothing, or Result<value, CommandError>. The value is
// written by `writer` (returning the JSON text, a JsonText or a ReplyText), by default through
// write_reply.
template <class... Kinds, class Body, class Writer = command_detail::DefaultWriter>
CommandEntry sync_command(std::string_view name, WindowSet windows, Body body, Writer writer = {}) {
  return command_detail::served_row<Kinds...>(name, CommandKind::Sync, windows, std::move(body),
                                              std::move(writer));
}

// A synchronous command whose body waits on the network: served as one, but
// on a queue of its own on the pool, so a slow backend holds up no other
// command. Network commands still run one at a time, in arrival order, so a
// command that must not overtake them is one too.
template <class... Kinds, class Body, class Writer = command_detail::DefaultWriter>
CommandEntry network_command(std::string_view name, WindowSet windows, Body body,
                             Writer writer = {}) {
  return command_detail::served_row<Kinds...>(name, CommandKind::Network, windows, std::move(body),
                                              std::move(writer));
}

// One of the shell's own operations ("plugin:family|operation"), served at
// once on the thread the call comes in on, the shell's main loop: the body
// must only ask the shell for quick things. Replies as a synchronous body does.
template <class... Kinds, class Body, class Writer = command_detail::DefaultWriter>
CommandEntry shell_command(std::string_view name, WindowSet windows, Body body,
                           Writer writer = {}) {
  return command_detail::served_row<Kinds...>(name, CommandKind::Immediate, windows,
                                              std::move(body), std::move(writer));
}

// A shell operation that replies null first and then acts, so that the page
// hears its answer before its window goes or the program restarts.
template <class... Kinds, class Action>
CommandEntry shell_action(std::string_view name, WindowSet windows, Action action) {
  CommandEntry entry = command_detail::row<Kinds...>(name, CommandKind::Immediate, windows);
  entry.serve = [action = std::move(action)](AppContext& app, const CommandCall& call,
                                             const ResponderPtr& responder) mutable {
    auto values = ArgList<Kinds...>::read(call);
    if (!values) return responder->reject(std::move(values.error()));
    responder->resolve("null");
    std::apply([&](auto&&... v) { action(app, std::move(v)...); }, std::move(*values));
  };
  return entry;
}

// An asynchronous command whose work is one worker on the blocking pool. The
// arguments are read first, on the calling thread: an argument error starts no
// worker. `worker(AppContext&, values...)` returns as a synchronous body does;
// its error reaches the page as a synchronous body's does, a value goes through `writer`, and
// a worker that throws gives the `join` failure.
template <class... Kinds, class Worker, class Writer = command_detail::DefaultWriter>
CommandEntry pooled_command(std::string_view name, WindowSet windows, JoinFailure join,
                            Worker worker, Writer writer = {}) {
  CommandEntry entry = command_detail::row<Kinds...>(name, CommandKind::Async, windows);
  entry.serve = [join, worker = std::move(worker), writer = std::move(writer)](
                    AppContext& app, const CommandCall& call, const ResponderPtr& responder) {
    auto values = ArgList<Kinds...>::read(call);
    if (!values) return responder->reject(std::move(values.error()));
    auto handle = app.pool.submit([worker, &app, values = std::move(*values)]() mutable {
      return command_detail::invoke_body(worker, app, std::move(values));
    });
    handle.on_complete([join, writer, responder](auto outcome) mutable {
      if (!outcome) return responder->reject(text(join.error(outcome.error())));
      command_detail::reply(*responder, std::move(*outcome), writer);
    });
  };
  return entry;
}

}  // namespace tovanel
