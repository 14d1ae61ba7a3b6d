#include "bridge/local_file_scope.hpp"

#include <system_error>

#include "viewer/viewable.hpp"

namespace tovanel {
namespace fs = std::filesystem;

AppLocalFileScope::AppLocalFileScope(std::vector<fs::path> fixed_roots, const AppState& state,
                                     FolderList registered_folders)
    : fixed_roots_(std::move(fixed_roots)),
      state_(state),
      registered_folders_(std::move(registered_folders)) {}

std::vector<fs::path> AppLocalFileScope::roots() const {
  std::vector<fs::path> roots = fixed_roots_;
  if (auto session = state_.viewer_session->lock()) {
    if (const auto& value = **session; value && !value->current_path.empty()) {
      roots.push_back(fs::path(value->current_path).parent_path());
    }
  }
  if (registered_folders_) {
    for (auto& folder : registered_folders_()) roots.push_back(std::move(folder));
  }
  return roots;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when `path` lies inside `root` (both canonical), component by component.
bool is_inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

std::expected<fs::path, std::string> local_file_path_from_url(std::string_view url) {
  if (!url.starts_with(kLocalFileBase)) return std::unexpected("not a local-file address");
  std::string_view encoded = url.substr(kLocalFileBase.size());
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      decoded.push_back(encoded[i]);
      continue;
    }
    const int high = i + 2 < encoded.size() ? hex_value(encoded[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(encoded[i + 2]) : -1;
    if (low < 0) return std::unexpected("malformed escape in local-file address");
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (decoded.find('\0') != std::string::npos) return std::unexpected("NUL in local-file address");
  if (!decoded.starts_with('/')) return std::unexpected("local-file address without a path");
  return fs::path(decoded);
}

std::expected<fs::path, std::string> resolve_local_file(const fs::path& path,
                                                        const LocalFileScope& scope) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  if (error) return std::unexpected("file not found");
  if (!fs::is_regular_file(canonical, error)) return std::unexpected("not a regular file");
  // The name checked is the link target's, so a link cannot lend a picture's name.
  if (!is_viewable_image(canonical)) return std::unexpected("not an image file");
  for (const auto& root : scope.roots()) {
    const fs::path canonical_root = fs::canonical(root, error);
    if (error) continue;
    if (is_inside(canonical, canonical_root)) return canonical;
  }
  return std::unexpected("outside the allowed folders");
}

}  // namespace tovanel
