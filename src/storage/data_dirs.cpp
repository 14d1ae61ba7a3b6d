/*
 * Works out where the application's files live from the environment, makes those folders, and
 * turns ids into paths below them. The path is built from the environment lookups through the base
 * folder to the root, and nothing is created before app_data_dirs has every path. Creation is
 * split in two: one helper makes the last folder owner-only, the other makes ordinary folders and
 * confirms that a folder is really there. No state is kept, and the first failure ends a call,
 * leaving the folders made until then.
 */
#include "storage/data_dirs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> non_empty(const Environment& env, std::string_view name) {
  auto value = env.get(name);
  if (value && !value->empty()) return value;
  return std::nullopt;
}

// A relative base would move with the working folder, and with it the lock file
// and the database: such a value counts as unset.
std::optional<std::string> absolute_folder(const Environment& env, std::string_view name) {
  auto value = non_empty(env, name);
  if (value && fs::path(*value).is_absolute()) return value;
  return std::nullopt;
}

Result<void, std::string> create_folder(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return std::unexpected(path.string() + ": " + error.message());
  // create_directories reports success when a plain file already has the name.
  if (!fs::is_directory(path, error)) {
    // is_directory can answer false without setting an error, so the message comes from a fixed
    // code.
    return std::unexpected(path.string() + ": " +
                           std::make_error_code(std::errc::not_a_directory).message());
  }
  return {};
}

// The code is taken by value, so building the text cannot change it the way it could change errno.
std::string errno_text(const fs::path& path, int code) {
  return path.string() + ": " + std::system_category().message(code);
}

}  // namespace

Result<void, std::string> create_private_folder(const fs::path& folder) {
  std::error_code error;
  // mkdir makes one level only, so the parents must exist first. A bare name has no parent to
  // make.
  if (folder.has_parent_path()) {
    fs::create_directories(folder.parent_path(), error);
    if (error) return std::unexpected(folder.parent_path().string() + ": " + error.message());
  }
  // Made owner-only from the start, so it is never readable by others even briefly.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(errno_text(folder, errno));
  }
  // EEXIST also covers a plain file of that name; this call then makes nothing but still checks
  // for a folder.
  return create_folder(folder);
}

Result<bool, std::string> restrict_folder_to_owner(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::unexpected(errno_text(folder, errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
  // A folder already at 0700 ends here, so a second call reports no change.
  if ((info.st_mode & 077) == 0) return false;
  // The owner's own bits stay as they are: 0755 becomes 0700, 0550 becomes 0500.
  if (::chmod(folder.c_str(), info.st_mode & 0700) != 0) {
    return std::unexpected(errno_text(folder, errno));
  }
  return true;
}

fs::path user_base_folder(const Environment& env) {
  if (auto appdata = absolute_folder(env, "APPDATA")) return fs::path(*appdata);
  if (auto xdg = absolute_folder(env, "XDG_DATA_HOME")) return fs::path(*xdg);
  if (auto home = non_empty(env, "HOME")) return fs::path(*home) / ".local" / "share";
  return fs::path(".") / ".local" / "share";
}

fs::path application_folder(const Environment& env) {
  return user_base_folder(env) / kAppIdentifier;
}

Result<AppDataDirs, std::string> app_data_dirs(const Environment& env,
                                               const PackageIdentity& package) {
  AppDataDirs dirs;
  dirs.root = application_folder(env) / "Tovanel";
  dirs.db = dirs.root / "db";
  dirs.users = dirs.root / "users";
  dirs.wallpaper = dirs.root / "wallpaper";
  if (has_package_identity(package)) {
    // A package that names no local folder keeps the wallpaper below the root.
    if (auto local = package_local_folder(package)) dirs.wallpaper = fs::path(*local) / "wallpaper";
  }
  dirs.logs = dirs.root / "logs";
  // The tree holds the user's photos: the application folder and the root are
  // the user's alone; what lies below inherits that protection.
  for (const auto& folder : {dirs.root.parent_path(), dirs.root}) {
    // The application folder has to come first. Making the root first would create it as a missing
    // parent with the usual mode, which an existing folder then keeps.
    TRY(create_private_folder(folder));
  }
  for (const auto* folder : {&dirs.db, &dirs.users, &dirs.wallpaper, &dirs.logs}) {
    TRY(create_folder(*folder));
  }
  return dirs;
}

Result<fs::path, std::string> user_data_dirs(const AppDataDirs& dirs, std::string_view user_id,
                                             std::string_view group_id) {
  auto user_folder = TRY(child_path(dirs.users, sanitize_file_name(user_id)));
  auto group_folder = TRY(child_path(user_folder / "groups", sanitize_file_name(group_id)));
  for (const char* leaf : {"covers", "thumbnails", "originals"}) {
    // The first leaf also brings the missing user, "groups" and group folders into being.
    TRY(create_folder(group_folder / leaf));
  }
  return group_folder;
}

// The dot names are handled up front because the loop leaves dots alone: "../x" becomes ".._x".
// Different ids can give one name ("a/b" and "a:b" both give "a_b"), so a name cannot be turned
// back into its id.
std::string sanitize_file_name(std::string_view text) {
  if (text.empty()) return "_";
  if (text == ".") return "_";
  if (text == "..") return "__";
  std::string out(text);
  for (char& c : out) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the < 0x20 test;
    // unsigned, they are kept.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
      case '/':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
        c = '_';
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) c = '_';
    }
  }
  return out;
}

Result<fs::path, std::string> child_path(const fs::path& root, std::string_view component) {
  const fs::path name(component);
  if (component.empty() || component == "." || component == ".." ||
      component.find('/') != std::string_view::npos ||
      component.find('\0') != std::string_view::npos) {
    return std::unexpected("refused path component \"" + std::string(component) + "\" below " +
                           root.string());
  }
  // Joining an absolute path would replace `root` altogether; the '/' test above rules that out.
  return root / name;
}

bool has_package_identity(const PackageIdentity& package) {
  return package.has_identity();
}

std::optional<std::string> package_local_folder(const PackageIdentity& package) {
  return package.local_folder();
}

}  // namespace tovanel
