#include "common/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "common/unique_fd.hpp"

namespace tovanel {

namespace {

std::string failure(const std::filesystem::path& path, int error) {
  return path.string() + ": " + std::strerror(error);
}

// Every name in the folder open at `folder`, read before anything is removed
// so that removal does not disturb the listing.
Result<std::vector<std::string>, int> list_names(int folder) {
  // A copy that a program started meanwhile does not inherit.
  const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return std::unexpected(errno);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), ::closedir);
  if (!dir) {
    const int error = errno;
    ::close(listing);
    return std::unexpected(error);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) return std::unexpected(errno);
  return names;
}

// Removes the entry `name` of the folder open at `parent`. Everything goes
// through descriptors: a folder is opened with O_NOFOLLOW, so an entry swapped
// for a link between the two steps is refused rather than followed.
Result<void, std::string> remove_entry(int parent, const std::string& name,
                                       const std::filesystem::path& shown) {
  if (::unlinkat(parent, name.c_str(), 0) == 0) return {};
  if (errno == ENOENT) return {};
  if (errno != EISDIR) return std::unexpected(failure(shown, errno));

  UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return std::unexpected(failure(shown, errno));
  auto names = list_names(folder.get());
  if (!names) return std::unexpected(failure(shown, names.error()));
  for (const auto& child : *names) {
    if (auto removed = remove_entry(folder.get(), child, shown / child); !removed) return removed;
  }
  folder.reset();
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return std::unexpected(failure(shown, errno));
  }
  return {};
}

}  // namespace

Result<void, std::string> remove_tree(const std::filesystem::path& given) {
  auto path = given.lexically_normal();
  if (!path.has_filename()) path = path.parent_path();  // "a/b/" names b
  if (!path.has_filename() || path.filename() == "." || path.filename() == "..") {
    return std::unexpected(given.string() + ": " + std::strerror(EINVAL));
  }
  const auto parent_path =
      path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  UniqueFd parent(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) {
    if (errno == ENOENT) return {};
    return std::unexpected(failure(parent_path, errno));
  }
  return remove_entry(parent.get(), path.filename().string(), path);
}

}  // namespace tovanel
