#include "support/x_server.hpp"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "support/temp_dir.hpp"

namespace tovanel::testing {

namespace {

std::optional<int> number_in(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool lock_is_live(int number) {
  std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
  if (!lock) return false;
  std::string text;
  std::getline(lock, text);
  const auto pid = number_in(text);
  // A lock file that names no process is another server's, mid-way through writing it.
  if (!pid || *pid <= 0) return true;
  return ::kill(*pid, 0) == 0 || errno == EPERM;
}

bool socket_listens(int number) {
  // Each line of /proc/net/unix ends with the socket's path; an abstract one
  // starts with '@'. Listening sockets are the ones with a path here.
  const std::string file = "/tmp/.X11-unix/X" + std::to_string(number);
  std::ifstream sockets("/proc/net/unix");
  for (std::string line; std::getline(sockets, line);) {
    const auto space = line.rfind(' ');
    if (space == std::string::npos) continue;
    std::string_view path = std::string_view(line).substr(space + 1);
    if (path.starts_with('@')) path.remove_prefix(1);
    if (path == file) return true;
  }
  return false;
}

}  // namespace

DisplayRange test_display_range() {
  const char* text = std::getenv("TOVANEL_TEST_DISPLAYS");
  if (text == nullptr || *text == '\0') return {};
  const std::string_view value(text);
  const auto dash = value.find('-');
  const auto first =
      dash == std::string_view::npos ? std::nullopt : number_in(value.substr(0, dash));
  const auto last =
      dash == std::string_view::npos ? std::nullopt : number_in(value.substr(dash + 1));
  if (!first || !last || *first < 0 || *last < *first) {
    throw std::runtime_error("TOVANEL_TEST_DISPLAYS is \"" + std::string(value) +
                             "\", not a range of display numbers such as 200-999");
  }
  return {*first, *last};
}

bool display_taken(int number) {
  return lock_is_live(number) || socket_listens(number);
}

XServer start_x_server(const std::function<std::vector<std::string>(const std::string&)>& argv_for,
                       std::chrono::seconds patience) {
  const auto range = test_display_range();
  // Numbers taken between the look and the start are rare; a server that
  // ends at start on many numbers in a row has another fault.
  int starts = 0;
  for (int number = range.first; number <= range.last && starts < 16; ++number) {
    if (display_taken(number)) continue;
    ++starts;
    const std::string name = ":" + std::to_string(number);
    auto server = std::make_unique<ChildProcess>(argv_for(name));
    const auto said = server->read_line(patience);
    if (said && number_in(*said) == number) return {std::move(server), name};
    // A server that ended at once found the number taken meanwhile: the next
    // one. One that runs on without listening is a fault of its own.
    if (server->wait(patience) == -1) {
      throw std::runtime_error(argv_for(name).front() + " on " + name + " did not listen within " +
                               std::to_string(patience.count()) + " s");
    }
  }
  const auto command = argv_for(":" + std::to_string(range.first)).front();
  throw std::runtime_error(starts == 16
                               ? command + " ended at start on 16 free display numbers in a row"
                               : "no free X display number in " + std::to_string(range.first) +
                                     "-" + std::to_string(range.last) + " (TOVANEL_TEST_DISPLAYS)");
}

}  // namespace tovanel::testing
