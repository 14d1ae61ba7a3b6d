#pragma once
// Opens addresses, files and folders with the desktop's default handler.
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace tovanel {

class Opener {
 public:
  virtual ~Opener() = default;
  // `target` is an address or a local path. The error is the opener's message.
  virtual Result<void, std::string> open(std::string_view target) = 0;
};

// Starts `xdg-open` with the target as its one argument, never through a shell,
// and waits for it. What it starts may outlive this program, so it gets none of
// this program's descriptors but the standard streams.
class XdgOpener final : public Opener {
 public:
  // `environment`: xdg-open's, in full ("NAME=value" entries). What it opens
  // (the user's browser, file manager) runs with it, so the program gives the
  // environment it started with, without the settings it made for its own
  // page processes. `program`: looked up on PATH unless it names a file; tests
  // give their own.
  explicit XdgOpener(std::vector<std::string> environment, std::string program = "xdg-open")
      : environment_(std::move(environment)), program_(std::move(program)) {}
  Result<void, std::string> open(std::string_view target) override;

 private:
  std::vector<std::string> environment_;
  std::string program_;
};

}  // namespace tovanel
