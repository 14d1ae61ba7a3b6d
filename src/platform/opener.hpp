#pragma once
// Opens addresses, files and folders with the desktop's default handler.
#include <expected>
#include <string>
#include <string_view>

namespace tovanel {

class Opener {
 public:
  virtual ~Opener() = default;
  // `target` is an address or a local path. The error is the opener's message.
  virtual std::expected<void, std::string> open(std::string_view target) = 0;
};

// Starts `xdg-open` with the target as its one argument, never through a shell.
class XdgOpener final : public Opener {
 public:
  std::expected<void, std::string> open(std::string_view target) override;
};

}  // namespace tovanel
