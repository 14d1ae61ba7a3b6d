/*
 * Icons sit in a map under their own id, so creating, looking up and changing the menu all work on
 * the same entry, while the viewer appends each path in call order. Each class guards its
 * container with its own mutex, and the readers hand back copies, so a test can look while other
 * threads go on. The switch for failing creation is public and written without the lock, so set it
 * before another thread creates an icon.
 */
#pragma once
// A tray that keeps its icons in memory, and a viewer that records what it was
// asked to open. Thread-safe.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "core/tray_host.hpp"
#include "core/viewer_opener.hpp"

namespace tovanel::testing {

class RecordingTray final : public TrayHost {
 public:
  std::optional<std::string> fail_create;

  Result<void, std::string> create_tray(TrayIconSpec spec) override {
    std::lock_guard lock(mutex_);
    if (fail_create) return std::unexpected(*fail_create);
    // The move takes place in the assignment, after spec.id has picked the slot. A second icon
    // with the same id replaces the first, menu included.
    icons_[spec.id] = std::move(spec);
    return {};
  }
  bool has_tray(std::string_view id) override {
    std::lock_guard lock(mutex_);
    return icons_.find(std::string(id)) != icons_.end();
  }
  Result<void, std::string> set_tray_menu(std::string_view id,
                                          std::vector<TrayMenuItem> menu) override {
    std::lock_guard lock(mutex_);
    const auto found = icons_.find(std::string(id));
    if (found == icons_.end()) return std::unexpected(std::string("tray icon not found"));
    found->second.menu = std::move(menu);
    return {};
  }
  // The icon as created, with its current menu.
  std::optional<TrayIconSpec> icon(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto found = icons_.find(id);
    if (found == icons_.end()) return std::nullopt;
    return found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, TrayIconSpec> icons_;
};

class RecordingViewer final : public ViewerOpener {
 public:
  void open_viewer_for_path(const std::string& path) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(path);
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace tovanel::testing
