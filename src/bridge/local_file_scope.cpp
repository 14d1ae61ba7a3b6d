/*
 * Decides which files a local-file address may read, and opens them. local_file_path_from_url
 * turns the address into a path, then open_local_file opens it and judges the open descriptor, by
 * the path the kernel reports, against the folders of the scope. The cover functions read a wanted
 * size from the address's query and make a JPEG copy from that same descriptor. The scope works
 * out its folders anew each time it is asked, so they follow the application's state.
 */
#include "bridge/local_file_scope.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/local_path_text.hpp"
#include "common/result.hpp"
#include "common/text_escapes.hpp"
#include "common/url.hpp"
#include "imaging/cover_copy.hpp"
#include "storage/db/group_records.hpp"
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
  // A lock that fails only leaves its folders out; the others still count. This one is released at
  // the end of the block, before the bootstrap lock is taken, so the two are not held together
  // here.
  if (auto session = state_.viewer_session->lock()) {
    if (const auto& value = **session; value && !value->current_path.empty()) {
      // Allows the folder of the viewed file, not just the file: viewing "/p/a.jpg" opens up "/p"
      // and what lies below it.
      roots.push_back(fs::path(native_local_path(value->current_path)).parent_path());
    }
  }
  // The folders of the groups the pages show, gallery folders among them.
  if (auto state = state_.bootstrap->lock()) {
    for (const auto& group : (*state)->groups) {
      if (group.group_type == "local" && group.local_folder_path &&
          !group.local_folder_path->empty()) {
        roots.emplace_back(native_local_path(*group.local_folder_path));
      }
    }
  }
  return roots;
}

std::vector<fs::path> AppLocalFileScope::registered_roots() const {
  // Calling an empty std::function throws, so a scope built without a list counts as having no
  // registered folders.
  return registered_folders_ ? registered_folders_() : std::vector<fs::path>{};
}

std::vector<fs::path> fixed_local_file_roots(const fs::path& data_root,
                                             const std::optional<fs::path>& resource_folder,
                                             const std::optional<fs::path>& source_tree) {
  std::vector<fs::path> roots = {data_root};
  if (resource_folder) roots.push_back(*resource_folder / "assets");
  if (source_tree) roots.push_back(*source_tree / "assets");
  return roots;
}

AppLocalFileScope::FolderList stored_local_folders(
    Database& database, std::function<Result<AppDataDirs, std::string>()> data_dirs) {
  // The database is captured by reference and must outlive the returned function. A failure on the
  // way gives an empty list, which allows less, not more.
  return [&database, data_dirs = std::move(data_dirs)] {
    std::vector<fs::path> folders;
    const auto dirs = data_dirs();
    if (!dirs) return folders;
    auto stored = fetch_local_group_folders(database, *dirs);
    if (!stored) return folders;
    for (const auto& folder : *stored) folders.emplace_back(native_local_path(folder));
    return folders;
  };
}

namespace {

// True when `path` lies inside `root` (both canonical), component by component.
bool is_inside(const fs::path& path, const fs::path& root) {
  // Comparing components keeps "/data/pics" out of the root "/data/pic", which a plain text prefix
  // would let in. A path equal to the root counts as inside.
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Where the open file `fd` really is, as the kernel names it.
Result<fs::path, std::string> real_path_of(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  // readlink cuts a long target without an error, so a result that fills all 4096 bytes may be
  // incomplete and is refused; 4095 is the longest accepted.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
    return std::unexpected("cannot tell where the file is");
  }
  return fs::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

bool inside_any(const fs::path& file, const std::vector<fs::path>& roots) {
  for (const auto& root : roots) {
    std::error_code error;
    // The file's path comes with its links resolved, so a root that is itself a link must be
    // resolved as well or it would match nothing. A root that does not exist is skipped.
    const fs::path canonical_root = fs::canonical(root, error);
    if (!error && is_inside(file, canonical_root)) return true;
  }
  return false;
}

}  // namespace

Result<fs::path, std::string> local_file_path_from_url(std::string_view url) {
  if (!url.starts_with(kLocalFileBase)) return std::unexpected("not a local-file address");
  std::string_view encoded = url.substr(kLocalFileBase.size());
  // Cut before decoding, so an escaped mark stays in the name: "/a%23b.png?fit=200" leads to
  // "/a#b.png".
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  auto decoded = percent_decode(encoded);
  if (!decoded) return std::unexpected("malformed escape in local-file address");
  // Only decoding turns %00 into a NUL, and open would stop reading the name there.
  if (decoded->find('\0') != std::string::npos) return std::unexpected("NUL in local-file address");
  if (!decoded->starts_with('/')) return std::unexpected("local-file address without a path");
  return fs::path(std::move(*decoded));
}

std::optional<std::uint32_t> local_file_cover_side(std::string_view url) {
  const auto query_at = url.find_first_of("?#");
  // When # comes first, a later ? belongs to the fragment, so "#x?fit=200" asks for no size.
  if (query_at == std::string_view::npos || url[query_at] != '?') return std::nullopt;
  std::string_view query = url.substr(query_at + 1);
  query = query.substr(0, query.find('#'));
  const auto digits = query_value(query, "fit");
  if (!digits) return std::nullopt;
  std::uint32_t side = 0;
  const auto [rest, error] = std::from_chars(digits->data(), digits->data() + digits->size(), side);
  // The number must fill the whole value: "200px" stops early and is refused, as are a sign, zero
  // and a number too large for 32 bits.
  if (error != std::errc{} || rest != digits->data() + digits->size() || side == 0 ||
      side > kLargestCoverSide) {
    return std::nullopt;
  }
  return side;
}

std::optional<OpenedLocalFile> local_file_cover_copy(const OpenedLocalFile& file,
                                                     std::string_view url) {
  const auto side = local_file_cover_side(url);
  if (!side || !file.fd) return std::nullopt;
  // The very file that was checked, whatever its name points at by now.
  auto copy = jpeg_copy_covering("/proc/self/fd/" + std::to_string(file.fd.get()), *side);
  if (!copy) return std::nullopt;
  // The copy brings its own descriptor and size but keeps the path of the original.
  return OpenedLocalFile{std::move(copy->fd), file.path, copy->size};
}

// Opens first and checks afterwards, because a name checked beforehand could point at another file
// by the time it is opened.
Result<OpenedLocalFile, std::string> open_local_file(const fs::path& path,
                                                     const LocalFileScope& scope) {
  // Non-blocking, so a FIFO or a device put in the file's place cannot hold the open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    // ENOTDIR means that something in the middle of the path is not a folder, so the file cannot
    // exist either.
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    return std::unexpected(missing ? "file not found" : "cannot open the file");
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected("cannot open the file");
  // Opening a folder for reading succeeds, so folders are turned away here along with FIFOs and
  // devices.
  if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file");
  // Whatever the name pointed at when it was opened, these checks are about
  // the file the descriptor holds.
  auto real = TRY(real_path_of(fd.get()));
  // The name checked is the link target's, so a link cannot lend a picture's name.
  if (!is_viewable_image(real)) return std::unexpected("not an image file");
  // The registered folders are asked for only when the first list has no match, which spares a
  // database read when they come from stored_local_folders.
  if (!inside_any(real, scope.roots()) && !inside_any(real, scope.registered_roots())) {
    return std::unexpected("outside the allowed folders");
  }
  return OpenedLocalFile{std::move(fd), std::move(real), static_cast<std::uint64_t>(info.st_size)};
}

Result<fs::path, std::string> resolve_local_file(const fs::path& path,
                                                 const LocalFileScope& scope) {
  // The descriptor ends with this call, so the returned path tells only what was true at the time
  // of the check.
  auto opened = TRY(open_local_file(path, scope));
  return std::move(opened.path);
}

}  // namespace tovanel
