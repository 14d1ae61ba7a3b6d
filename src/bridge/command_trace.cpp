/*
 * Appends each call's name to a file, closing it before the wrapped handler gets the call.
 */
#include "bridge/command_trace.hpp"

#include <fstream>

namespace tovanel {

void TracingCommandHandler::handle(CommandCall call, ResponderPtr responder) {
  {
    std::ofstream out(record_, std::ios::app);
    out << call.name << '\n';
  }
  inner_.handle(std::move(call), std::move(responder));
}

}  // namespace tovanel
