/*
 * Builds the tray icon and routes its events to the main window or to the program's exit.
 * build_tray hands the host one spec whose callbacks turn a click or a menu id into a TrayAction,
 * which act then carries out on the shell. Those callbacks hold the shell by reference, so it must
 * outlive the tray, while each click callback keeps its own copy of the failure log. A language
 * change swaps the whole menu and leaves the icon and callbacks alone.
 */
#include "app/tray.hpp"

#include "common/embedded_assets.hpp"

namespace tovanel {

std::vector<TrayMenuItem> build_tray_menu(std::string_view language) {
  const auto items = tray_menu_items(language);
  return {items.begin(), items.end()};
}

void show_main_window(Shell& shell, const FailureLog& log) {
  // A missing window is no failure here, so nothing reaches the log.
  if (!shell.has_window("main")) return;
  log_if_failed(log, "main window not shown", show_and_focus(shell, "main"));
}

void prepare_main_window(Shell& shell) {
  if (shell.has_window("main")) shell.prepare_window("main");
}

void quit_program(Shell& shell) {
  shell.exit(0);
}

namespace {

void act(Shell& shell, TrayAction action, const FailureLog& log) {
  switch (action) {
    case TrayAction::PrepareMainWindow:
      prepare_main_window(shell);
      break;
    case TrayAction::ShowMainWindow:
      show_main_window(shell, log);
      break;
    case TrayAction::Quit:
      quit_program(shell);
      break;
    case TrayAction::None:
      break;
  }
}

}  // namespace

Result<void, std::string> build_tray(TrayHost& tray, Shell& shell,
                                     const std::function<std::string()>& stored_language,
                                     FailureLog log) {
  TrayIconSpec spec;
  spec.id = std::string(kTrayId);
  spec.tooltip = std::string(kTrayTooltip);
  spec.rgba = embedded_tray_pixels();
  spec.width = 32;
  spec.height = 32;
  // Calling an empty std::function throws, so a missing one counts as no saved language, and ""
  // gives the English labels.
  spec.menu = build_tray_menu(stored_language ? stored_language() : std::string());
  spec.on_icon = [&shell, log](const TrayClick& click) {
    act(shell, tray_icon_action(click), log);
  };
  spec.on_menu = [&shell, log](const std::string& item) {
    act(shell, tray_menu_action(item), log);
  };
  // Every item but Quit shows the main window.
  spec.on_menu_open = [&shell] { prepare_main_window(shell); };
  // Most often the hand on its way to a click: the page's start, the longest
  // part of a show, can begin before the press.
  spec.on_pointer_enter = [&shell] { prepare_main_window(shell); };
  return tray.create_tray(std::move(spec));
}

Result<void, std::string> set_tray_language(TrayHost& tray, std::string_view language) {
  auto menu = build_tray_menu(language);
  if (!tray.has_tray(kTrayId)) return std::unexpected(std::string("tray icon not found"));
  return tray.set_tray_menu(kTrayId, std::move(menu));
}

}  // namespace tovanel
