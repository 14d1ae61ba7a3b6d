#pragma once
// A stand-in for the command dispatcher while it is being built: it knows only
// the two commands the page shell needs, and answers every other name as the
// dispatcher does for names it does not know.
#include "main/app_context.hpp"
#include "main/command_call.hpp"
#include "main/main_window_gate.hpp"

namespace tovanel {

class InterimCommandHandler final : public CommandHandler {
 public:
  InterimCommandHandler(AppContext& app, MainWindowGate gate) : app_(app), gate_(gate) {}
  void handle(CommandCall call, ResponderPtr responder) override;

 private:
  AppContext& app_;
  MainWindowGate gate_;
};

}  // namespace tovanel
