#pragma once
// Opens addresses, files and folders with the desktop's default handler.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace tovanel {

class Opener {
 public:
  virtual ~Opener() = default;
  // `target` is an address or a local path. The error is the opener's message.
  virtual std::expected<void, std::string> open(std::string_view target) = 0;
};

// Starts `xdg-open` with the target as its one argument, never through a shell,
// and waits for it. What it starts may outlive this program, so it gets none of
// this program's descriptors but the standard streams.
class XdgOpener final : public Opener {
 public:
  // `program`: looked up on PATH unless it names a file; tests give their own.
  explicit XdgOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  std::expected<void, std::string> open(std::string_view target) override;

 private:
  std::string program_;
};

}  // namespace tovanel
