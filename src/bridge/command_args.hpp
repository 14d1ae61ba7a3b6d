#pragma once
// Reading a command's named arguments out of the page's argument object. Each
// kind below names its key (key()); a command lists its kinds in reading order
// and the first one that cannot be read ends the call with the shell's
// argument error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/command_call.hpp"
#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

// The failure text of an argument: the page receives it as the rejection.
template <class T>
using ArgResult = Result<T, std::string>;

// "invalid args `key` for command `name`: reason"
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

ArgResult<std::string> read_text_arg(const CommandCall& call, std::string_view key);
ArgResult<std::optional<std::string>> read_optional_text_arg(const CommandCall& call,
                                                             std::string_view key);
ArgResult<std::uint32_t> read_u32_arg(const CommandCall& call, std::string_view key);
ArgResult<bool> read_bool_arg(const CommandCall& call, std::string_view key);
ArgResult<std::optional<bool>> read_optional_bool_arg(const CommandCall& call,
                                                      std::string_view key);
ArgResult<std::vector<std::string>> read_text_list_arg(const CommandCall& call,
                                                       std::string_view key);
ArgResult<std::optional<std::vector<std::string>>> read_optional_text_list_arg(
    const CommandCall& call, std::string_view key);
ArgResult<std::optional<std::vector<std::uint32_t>>> read_optional_u32_list_arg(
    const CommandCall& call, std::string_view key);

// The value under `key`, for readers of records: the missing-key error when absent.
ArgResult<const nlohmann::json*> required_arg_value(const CommandCall& call, std::string_view key);

// A key as a template argument: Text<"email">.
template <std::size_t N>
struct ArgKey {
  char text[N]{};
  constexpr ArgKey(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <ArgKey K>
struct Text {
  using Value = std::string;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) { return read_text_arg(c, K.view()); }
};

// Absent or null reads as none.
template <ArgKey K>
struct OptionalText {
  using Value = std::optional<std::string>;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) { return read_optional_text_arg(c, K.view()); }
};

// A whole number from 0 to 4294967295 written without decimal point, exponent or
// minus sign.
template <ArgKey K>
struct U32 {
  using Value = std::uint32_t;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) { return read_u32_arg(c, K.view()); }
};

template <ArgKey K>
struct Bool {
  using Value = bool;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) { return read_bool_arg(c, K.view()); }
};

// Absent or null reads as none.
template <ArgKey K>
struct OptionalBool {
  using Value = std::optional<bool>;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) { return read_optional_bool_arg(c, K.view()); }
};

template <ArgKey K>
struct TextList {
  using Value = std::vector<std::string>;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) { return read_text_list_arg(c, K.view()); }
};

// Absent or null reads as none.
template <ArgKey K>
struct OptionalTextList {
  using Value = std::optional<std::vector<std::string>>;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) {
    return read_optional_text_list_arg(c, K.view());
  }
};

// Absent or null reads as none; each element as U32 reads it.
template <ArgKey K>
struct OptionalU32List {
  using Value = std::optional<std::vector<std::uint32_t>>;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) {
    return read_optional_u32_list_arg(c, K.view());
  }
};

// A record read by its own JSON reader, `Reader(const nlohmann::json&)` returning
// Result<R, std::string>; the reader's message becomes the reason.
template <ArgKey K, class R, auto Reader>
struct Record {
  using Value = R;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) {
    auto value = TRY(required_arg_value(c, K.view()));
    auto record = Reader(*value);
    if (!record) return std::unexpected(invalid_args_text(c.name, K.view(), record.error()));
    return std::move(*record);
  }
};

// Any JSON value; absent reads as null.
template <ArgKey K>
struct OptionalJson {
  using Value = nlohmann::json;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) {
    const auto found = c.args.find(K.view());
    if (found == c.args.end()) return nlohmann::json();
    return *found;
  }
};

// A record member the page gave twice, by its key: a Pointer of
// `call.doubled_keys` naming a member directly inside the argument `key`.
std::optional<std::string> doubled_record_member(const CommandCall& call, std::string_view key);

// A Record whose members may not be given twice. The parsed value keeps one
// of them, so the bridge's note of the page's text decides.
template <ArgKey K, class R, auto Reader>
struct StrictRecord {
  using Value = R;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) {
    if (auto doubled = doubled_record_member(c, K.view())) {
      return std::unexpected(
          invalid_args_text(c.name, K.view(), "duplicate field `" + *doubled + "`"));
    }
    return Record<K, R, Reader>::read(c);
  }
};

// The label of the window that sent the call, for bodies that serve only some
// windows. It is not read from the page's arguments, so it never fails.
struct CallingWindow {
  using Value = std::string;
  static ArgResult<Value> read(const CommandCall& c) { return c.window_label; }
};

// The arguments of one command, read in the order listed; reading stops at the
// first failure.
template <class... Kinds>
struct ArgList {
  using Values = std::tuple<typename Kinds::Value...>;

  static ArgResult<Values> read(const CommandCall& call) {
    return read_in_order(call, std::index_sequence_for<Kinds...>{});
  }

 private:
  template <std::size_t... I>
  static ArgResult<Values> read_in_order([[maybe_unused]] const CommandCall& call,
                                         std::index_sequence<I...>) {
    std::tuple<std::optional<typename Kinds::Value>...> slots;
    std::string error;
    const bool all_read = (read_one<Kinds>(call, std::get<I>(slots), error) && ...);
    if (!all_read) return std::unexpected(std::move(error));
    return Values(std::move(*std::get<I>(slots))...);
  }

  template <class Kind>
  static bool read_one(const CommandCall& call, std::optional<typename Kind::Value>& slot,
                       std::string& error) {
    auto value = Kind::read(call);
    if (!value) {
      error = std::move(value.error());
      return false;
    }
    slot.emplace(std::move(*value));
    return true;
  }
};

}  // namespace tovanel
