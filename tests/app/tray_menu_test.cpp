/*
 * Checks the tray menu's texts and the actions its clicks lead to. One test walks a table of
 * language codes through the item list and then asks for single labels. The other maps icon clicks
 * and menu ids to actions, and the two share no state.
 */
#include "app/tray_menu.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Codes must match whole and in case: ko gives Korean, while ZH, zh-CN and an empty code fall back
// to English.
TEST(TrayMenu, LabelsByLanguage) {
  const struct {
    const char* language;
    std::array<const char*, 4> labels;
  } cases[] = {
      {"zh", {"立即同步", "立即更换壁纸", "打开设置", "退出"}},
      {"ko", {"지금 동기화", "지금 바탕화면 변경", "설정 열기", "종료"}},
      {"ja", {"今すぐ同期", "今すぐ壁紙を変更", "設定を開く", "終了"}},
      {"ZH", {"Sync now", "Change wallpaper now", "Open settings", "Quit"}},
      {"zh-CN", {"Sync now", "Change wallpaper now", "Open settings", "Quit"}},
      {"", {"Sync now", "Change wallpaper now", "Open settings", "Quit"}},
  };
  for (const auto& c : cases) {
    const auto items = tray_menu_items(c.language);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(items[i].id, kTrayItemIds[i]);
      EXPECT_EQ(items[i].label, c.labels[i]) << c.language << " " << i;
    }
  }
  // The lookup goes by item id, so the label text Quit finds nothing and gives an empty string.
  EXPECT_EQ(tray_label("en", "Quit"), "");
  EXPECT_EQ(tray_label("ko", "unknown"), "");
}

TEST(TrayMenu, ClicksAndItems) {
  EXPECT_EQ(tray_icon_action({MouseButton::Left, ButtonState::Up}), TrayAction::ShowMainWindow);
  EXPECT_EQ(tray_icon_action({MouseButton::Left, ButtonState::Down}),
            TrayAction::PrepareMainWindow);
  // With the third member true, neither the press nor the release of the left button does
  // anything.
  EXPECT_EQ(tray_icon_action({MouseButton::Left, ButtonState::Down, true}), TrayAction::None);
  EXPECT_EQ(tray_icon_action({MouseButton::Right, ButtonState::Up}), TrayAction::None);
  EXPECT_EQ(tray_icon_action({MouseButton::Left, ButtonState::Up, true}), TrayAction::None);
  EXPECT_EQ(tray_menu_action("sync_now"), TrayAction::ShowMainWindow);
  EXPECT_EQ(tray_menu_action("set_wallpaper"), TrayAction::ShowMainWindow);
  EXPECT_EQ(tray_menu_action("open_settings"), TrayAction::ShowMainWindow);
  EXPECT_EQ(tray_menu_action("quit"), TrayAction::Quit);
  EXPECT_EQ(tray_menu_action("Quit"), TrayAction::None);
}

}  // namespace
}  // namespace tovanel
