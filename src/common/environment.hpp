/*
 * Callers read variables through one virtual get(), so the process and a prepared map are
 * interchangeable, and each value comes back as a copy of its own.
 */
#pragma once
// Environment variables, injected so tests can set them without touching the process.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tovanel {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
};

class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> values)
      : values_(std::move(values)) {}
  std::optional<std::string> get(std::string_view name) const override;
  // A name set before gets the new value.
  void set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }

 private:
  // std::less<> lets get() search by string_view without building a std::string key.
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace tovanel
