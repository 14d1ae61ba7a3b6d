/*
 * Turns item ids into labels, and clicks or item ids into TrayAction values, without touching the
 * tray itself. The ids in kTrayItemIds tie the halves together: a new one needs a label in
 * labels_for and a case in tray_menu_action, or it shows up blank or does nothing.
 */
#include "app/tray_menu.hpp"

namespace tovanel {

namespace {

struct Labels {
  std::string_view ko, ja, zh, en;
};

// The tables are static, so the returned pointer stays valid after the call; null means an unknown
// id.
const Labels* labels_for(std::string_view item_id) {
  static constexpr Labels kSync{"지금 동기화", "今すぐ同期", "立即同步", "Sync now"};
  static constexpr Labels kWallpaper{"지금 바탕화면 변경", "今すぐ壁紙を変更", "立即更换壁纸",
                                     "Change wallpaper now"};
  static constexpr Labels kSettings{"설정 열기", "設定を開く", "打开设置", "Open settings"};
  static constexpr Labels kQuit{"종료", "終了", "退出", "Quit"};
  if (item_id == "sync_now") return &kSync;
  if (item_id == "set_wallpaper") return &kWallpaper;
  if (item_id == "open_settings") return &kSettings;
  if (item_id == "quit") return &kQuit;
  return nullptr;
}

}  // namespace

std::string tray_label(std::string_view language, std::string_view item_id) {
  const Labels* labels = labels_for(item_id);
  if (!labels) return {};
  if (language == "ko") return std::string(labels->ko);
  if (language == "ja") return std::string(labels->ja);
  if (language == "zh") return std::string(labels->zh);
  return std::string(labels->en);
}

std::array<TrayMenuItem, 4> tray_menu_items(std::string_view language) {
  std::array<TrayMenuItem, 4> items;
  for (std::size_t i = 0; i < kTrayItemIds.size(); ++i) {
    items[i] = TrayMenuItem{std::string(kTrayItemIds[i]), tray_label(language, kTrayItemIds[i])};
  }
  return items;
}

TrayAction tray_icon_action(const TrayClick& click) {
  // A double-click event gives None whatever its state, as do the other buttons.
  if (click.button == MouseButton::Left && !click.double_click) {
    return click.state == ButtonState::Up ? TrayAction::ShowMainWindow
                                          : TrayAction::PrepareMainWindow;
  }
  return TrayAction::None;
}

TrayAction tray_menu_action(std::string_view item_id) {
  if (item_id == "quit") return TrayAction::Quit;
  // These three do no work of their own: "sync_now" shows the window just as "open_settings" does.
  if (item_id == "sync_now" || item_id == "set_wallpaper" || item_id == "open_settings") {
    return TrayAction::ShowMainWindow;
  }
  return TrayAction::None;
}

}  // namespace tovanel
