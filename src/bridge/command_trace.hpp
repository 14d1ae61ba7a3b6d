#pragma once
// Records the name of every command a page sends, one line each, before passing
// it on. The end-to-end suite reads the record; only automation runs use it.
#include <filesystem>

#include "bridge/command_call.hpp"

namespace tovanel {

class TracingCommandHandler final : public CommandHandler {
 public:
  TracingCommandHandler(CommandHandler& inner, std::filesystem::path record)
      : inner_(inner), record_(std::move(record)) {}
  void handle(CommandCall call, ResponderPtr responder) override;

 private:
  CommandHandler& inner_;
  std::filesystem::path record_;
};

}  // namespace tovanel
