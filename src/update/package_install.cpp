/*
 * Unpacks a tar package into a private folder beside the installed one and exchanges the two trees
 * with one rename, so the install path leads to either the old tree or the new one.
 * install_package checks the installed folder, makes a marked unpacking folder, fills it through
 * unpack_package under size and entry limits, checks the result and swaps. The UnpackingFolder
 * object then removes whichever tree it is left with. A killed run leaves its folder behind, and
 * remove_unpacking_leftovers later finds it by name, owner and marker.
 */
#include "update/package_install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/joined_text.hpp"
#include "common/remove_tree.hpp"
#include "common/unique_fd.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

// Reading and writing handles have separate free functions, hence two deleters. Freeing also
// closes a handle that an early return left open.
struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

// The error text belongs to the handle, so it is copied here before the handle is freed.
std::string archive_failure(archive* a, std::string_view what) {
  const char* text = archive_error_string(a);
  return std::string(what) + ": " + (text ? text : "unknown archive error");
}

// A relative name of plain components: no "..", nothing absolute.
bool is_safe_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  while (!name.empty()) {
    const auto slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    // Whole components are compared: "a/../b" is refused, while "a..b" and "./a" pass.
    if (part == "..") return false;
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return true;
}

// Whether a safe name is the folder the package unpacks into ("." or "./."),
// as a package made of a folder's contents starts with "./".
bool names_the_folder(std::string_view name) {
  // "./" and "." give true, "./bin" gives false. An empty name would give true as well, but
  // is_safe_name has refused it by then.
  while (!name.empty()) {
    const auto slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (!part.empty() && part != ".") return false;
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return true;
}

// lstat does not follow links, so a symbolic link to a file does not count as one.
bool is_plain_file(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// `type` is one of the S_IF constants. The entry itself must have that type and belong to the
// effective user; a failed lstat counts as no.
bool is_own(const fs::path& path, mode_t type) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type &&
         info.st_uid == ::geteuid();
}

// Used both for making the folder and for sweeping leftovers, so the two agree on the name. The
// path must not end in a slash, as filename() would then be empty.
std::string unpacking_prefix(const fs::path& install_folder) {
  return joined_text({".", install_folder.filename().string(), ".new-"});
}

// The prefix and six characters of mkdtemp's alphabet.
bool is_unpacking_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) return false;
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
}

Result<void, std::string> write_unpacking_marker(const fs::path& folder) {
  const fs::path marker = folder / kUnpackingMarker;
  // O_EXCL makes anything already at this path, a link included, a failure. The file stays empty;
  // its presence is all that is tested.
  const UniqueFd fd(::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(marker.string() + ": " + std::strerror(errno));
  return {};
}

// Everything in an unpacking folder but its marker, then the folder: a kill
// halfway leaves a folder that still carries the marker.
Result<void, std::string> remove_unpacking_folder(const fs::path& folder) {
  std::error_code error;
  // The names are gathered before anything is removed, because changing a folder while listing it
  // may skip entries. A listing error therefore returns with nothing removed.
  std::vector<fs::path> entries;
  for (fs::directory_iterator listing(folder, error), end; !error && listing != end;
       listing.increment(error)) {
    if (listing->path().filename() != kUnpackingMarker) entries.push_back(listing->path());
  }
  if (error) return std::unexpected(folder.string() + ": " + error.message());
  for (const auto& entry : entries) {
    if (auto removed = remove_tree(entry); !removed) return removed;
  }
  return remove_tree(folder);
}

// Removes the unpacked tree, or after the exchange the old one, on every way out.
// What stays is swept at the next start; the cause is logged now.
class UnpackingFolder {
 public:
  UnpackingFolder(fs::path path, const FailureLog& log) : path_(std::move(path)), log_(log) {}
  // A copy would remove the same folder a second time from its own destructor.
  UnpackingFolder(const UnpackingFolder&) = delete;
  UnpackingFolder& operator=(const UnpackingFolder&) = delete;
  // A destructor has no way to return the failure, so it goes to the log and the installation's
  // result stays as it was.
  ~UnpackingFolder() {
    log_if_failed(log_, "unpacking folder not removed", remove_unpacking_folder(path_));
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  // Held by reference, so the log must outlive this object.
  const FailureLog& log_;
};

}  // namespace

Result<void, std::string> check_install_folder(const fs::path& folder) {
  if (!is_plain_file(folder / kInstallMarker)) {
    return std::unexpected(folder.string() + " is not an installed package's folder (no " +
                           std::string(kInstallMarker) + ")");
  }
  return {};
}

// The division is tested first so that the product cannot overflow. With a maximum of 1000 and a
// ratio of 30, 33 bytes would allow 990 and 34 bytes the full 1000.
UnpackLimits unpack_limits(std::uint64_t package_bytes) {
  const std::uint64_t by_ratio = package_bytes > kMaxUnpackedBytes / kMaxUnpackedRatio
                                     ? kMaxUnpackedBytes
                                     : package_bytes * kMaxUnpackedRatio;
  return {.max_bytes = std::min(kMaxUnpackedBytes, by_ratio), .max_entries = kMaxPackageEntries};
}

// Works through the package one entry at a time. On failure the entries already written stay in
// `into`, and removing them is the caller's task.
Result<void, std::string> unpack_package(const fs::path& archive_path, const fs::path& into,
                                         const UnpackLimits& limits,
                                         const UnpackedEntry& unpacked_entry) {
  std::unique_ptr<archive, ReadFree> reader(archive_read_new());
  std::unique_ptr<archive, WriteFree> writer(archive_write_disk_new());
  if (!reader || !writer) return std::unexpected(std::string("libarchive gave no handle"));
  // The compression may be any that libarchive supports, but the container must be tar.
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_gnutar(reader.get());
  // The names are checked below as well; these make libarchive refuse too. The
  // names it writes are absolute, below `into`, so absolute ones stay allowed.
  archive_write_disk_set_options(writer.get(),
                                 ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  if (archive_read_open_filename(reader.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return std::unexpected(archive_failure(reader.get(), "the package cannot be opened"));
  }
  const auto too_large = [&] {
    return std::unexpected("the package unpacks to more than " + std::to_string(limits.max_bytes) +
                           " bytes");
  };
  std::uint64_t unpacked = 0;  // by the entries done
  for (std::size_t entries = 0;; ++entries) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    // ARCHIVE_WARN stops here too, so an entry that libarchive read only with a warning is not
    // unpacked.
    if (next != ARCHIVE_OK) {
      return std::unexpected(archive_failure(reader.get(), "the package cannot be read"));
    }
    // Tested after the end of the archive, so exactly max_entries entries still pass. Entries
    // skipped below count as well.
    if (entries == limits.max_entries) {
      return std::unexpected("the package holds more than " + std::to_string(limits.max_entries) +
                             " entries");
    }
    const char* raw_name = archive_entry_pathname(entry);
    // A missing name becomes an empty one, which is_safe_name refuses.
    const std::string name = raw_name ? raw_name : "";
    if (!is_safe_name(name)) return std::unexpected("the package names " + name);
    const auto type = archive_entry_filetype(entry);
    // A hard link can carry the type of a regular file, so the link fields are tested beside the
    // type.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
        (type != AE_IFREG && type != AE_IFDIR)) {
      return std::unexpected("the package holds " + name + ", which is no file or folder");
    }
    // The folder itself is there already; as a file the writer would put it
    // in the folder's place.
    if (names_the_folder(name)) {
      if (type != AE_IFDIR) return std::unexpected("the package names " + name);
      continue;
    }
    const std::string target = (into / name).string();
    // Only the entry gets the full path; `name` keeps the package's own spelling for messages and
    // the callback.
    archive_entry_set_pathname(entry, target.c_str());
    // Only the permission bits: no owner, no set-id bits.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return std::unexpected(archive_failure(writer.get(), "cannot unpack " + name));
    }
    if (type == AE_IFREG) {
      // The declared size too: a sparse entry's holes take no bytes to send.
      const la_int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
      // Cannot wrap below zero: each finished file added no more than the room it had.
      const std::uint64_t room = limits.max_bytes - unpacked;
      if (declared < 0 || static_cast<std::uint64_t>(declared) > room) return too_large();
      std::uint64_t file_size = static_cast<std::uint64_t>(declared);
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (read == ARCHIVE_EOF) break;
        if (read != ARCHIVE_OK) {
          return std::unexpected(archive_failure(reader.get(), "cannot read " + name));
        }
        // `size` is compared first so that room - size cannot wrap. With 100 bytes of room, a
        // 40-byte block may start at offset 60 but not at 61.
        if (offset < 0 || size > room || static_cast<std::uint64_t>(offset) > room - size) {
          return too_large();
        }
        // Counts up to the furthest end, holes included: 10 bytes at offset 50 make 60, or 80 if
        // that size was declared.
        file_size = std::max(file_size, static_cast<std::uint64_t>(offset) + size);
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
          return std::unexpected(archive_failure(writer.get(), "cannot write " + name));
        }
      }
      unpacked += file_size;
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return std::unexpected(archive_failure(writer.get(), "cannot finish " + name));
    }
    // Reported only once the entry is finished; the entry for the folder itself is skipped and
    // never reported.
    if (unpacked_entry) unpacked_entry(name);
  }
  // libarchive puts off some folder modes until the close, so the tree is not complete before this
  // succeeds.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return std::unexpected(archive_failure(writer.get(), "cannot finish the unpacked tree"));
  }
  return {};
}

Result<void, std::string> install_package(const fs::path& archive, const fs::path& install_folder,
                                          std::string_view executable_name, const FailureLog& log,
                                          const UnpackedEntry& unpacked_entry) {
  if (auto installed = check_install_folder(install_folder); !installed) return installed;
  struct stat old_info {};
  // Read before any unpacking; the mode is given to the new tree just before the exchange.
  if (::stat(install_folder.c_str(), &old_info) != 0) {
    return std::unexpected(install_folder.string() + ": " + std::strerror(errno));
  }
  // Beside the install folder because a rename works only within one file system. mkdtemp writes
  // the final name into `pattern`, which is why the string is not const.
  std::string pattern =
      (install_folder.parent_path() / (unpacking_prefix(install_folder) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    return std::unexpected("cannot make a folder beside " + install_folder.string() + ": " +
                           std::strerror(errno));
  }
  // The marker sits beside the tree, not in it, so the folder carries it from
  // before the first entry until it is removed, the exchange included.
  const UnpackingFolder work(pattern, log);
  if (auto marked = write_unpacking_marker(work.path()); !marked) return marked;
  const fs::path unpacked = work.path() / "tree";
  if (::mkdir(unpacked.c_str(), 0700) != 0) {
    return std::unexpected(unpacked.string() + ": " + std::strerror(errno));
  }
  std::error_code size_error;
  const auto archive_bytes = fs::file_size(archive, size_error);
  if (size_error) return std::unexpected(archive.string() + ": " + size_error.message());
  if (auto done = unpack_package(archive, unpacked, unpack_limits(archive_bytes), unpacked_entry);
      !done) {
    return done;
  }
  // A tree without this marker would be refused by the next installation and by the sweep, which
  // both start with this check.
  if (auto marked = check_install_folder(unpacked); !marked) {
    return std::unexpected(std::string("the package has no ") + std::string(kInstallMarker));
  }
  if (!is_plain_file(unpacked / executable_name)) {
    return std::unexpected("the package has no " + std::string(executable_name));
  }
  // Made private; the program's folder keeps its own mode.
  if (::chmod(unpacked.c_str(), old_info.st_mode & 07777) != 0) {
    return std::unexpected(unpacked.string() + ": " + std::strerror(errno));
  }
  // The exchange needs both paths to exist and is one atomic step. If it fails, the old tree is
  // still in place and `work` removes the new one.
  if (::renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, install_folder.c_str(), RENAME_EXCHANGE) !=
      0) {
    return std::unexpected("cannot swap in the new version: " + std::string(std::strerror(errno)));
  }
  // `unpacked` now holds the old tree, which goes with `work`.
  return {};
}

// A folder still being unpacked looks just like a leftover, so this must not run during an
// installation. One failure does not stop the others from being tried.
std::vector<std::string> remove_unpacking_leftovers(const fs::path& install_folder) {
  std::vector<std::string> failures;
  // Without the install marker nothing beside the folder is touched, and this is not reported as a
  // failure.
  if (!check_install_folder(install_folder)) return failures;
  const std::string prefix = unpacking_prefix(install_folder);
  std::error_code error;
  std::vector<fs::path> candidates;
  for (fs::directory_iterator listing(install_folder.parent_path(), error), end;
       !error && listing != end; listing.increment(error)) {
    if (is_unpacking_name(listing->path().filename().string(), prefix)) {
      candidates.push_back(listing->path());
    }
  }
  if (error) return {install_folder.parent_path().string() + ": " + error.message()};
  for (const auto& path : candidates) {
    // The name alone is not enough: links, files and other users' folders are passed over
    // silently.
    if (!is_own(path, S_IFDIR)) continue;
    if (is_own(path / kUnpackingMarker, S_IFREG)) {
      if (auto removed = remove_unpacking_folder(path); !removed) {
        failures.push_back(removed.error());
      }
    } else {
      // Killed before the marker was written, it is empty; anything else stays.
      if (::rmdir(path.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
        failures.push_back(path.string() + ": " + std::strerror(errno));
      }
    }
  }
  return failures;
}

}  // namespace tovanel
