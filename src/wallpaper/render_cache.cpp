/*
 * Names, checks and writes the JPEG files that hold rendered wallpapers. A source file's size and
 * time, with the monitor's size and the fit mode, become a key, and a hash of that key goes into
 * the file name, so a changed input leads to a different path. A file already at that path is
 * reused only while it is no older than its source. Writing goes through a pending file that is
 * committed to the final path at the end, whether the bytes come from encoding rows or from
 * copying an earlier render.
 */
#include "wallpaper/render_cache.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <span>
#include <system_error>
#include <vector>

#include "common/failure_of.hpp"
#include "common/pending_file.hpp"
#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "common/utf8_text.hpp"
#include "common/write_all.hpp"
#include "imaging/image_encoders.hpp"
#include "wallpaper/rotation_playlist.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

// A rendered wallpaper is a few megabytes: a few hundred writes of this size.
constexpr std::size_t kWriteBuffer = std::size_t{64} << 10;

// A folder that already exists counts as success, so callers need not check first. The error_code
// overload reports failure as a value instead of throwing.
Result<void, std::string> create_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    return std::unexpected(
        fmt::format("cannot create {}: {}", utf8_lossy(folder.native()), error.message()));
  }
  return {};
}

}  // namespace

Result<SourceFileFacts, std::string> read_source_facts(const fs::path& source) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) {
    return std::unexpected(
        fmt::format("cannot read {}: {}", utf8_lossy(source.native()), std::strerror(errno)));
  }
  // Times before 1970 all count as 0, so such files differ in the key by size alone.
  return SourceFileFacts{
      static_cast<std::uint64_t>(info.st_size),
      info.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(info.st_mtim.tv_sec)};
}

// The photo's content is not read: two files of equal size and whole-second time get the same key.
// Changing the fixed text at the front renames every render, which leaves earlier files unmatched.
std::string render_cache_key(const SourceFileFacts& source, const MonitorSummary& monitor,
                             FitMode mode) {
  return fmt::format("preserve-blur-v4-{}-{}-{}-{}-{}", source.size, source.modified_seconds,
                     monitor.width, monitor.height, fit_mode_name(mode));
}

Result<fs::path, std::string> rendered_wallpaper_path(const AppDataDirs& dirs,
                                                      std::string_view device_id,
                                                      const MonitorSummary& monitor,
                                                      std::string_view photo_id,
                                                      std::string_view render_key) {
  auto folder = TRY(child_path(dirs.wallpaper, device_id));
  const std::string id_text = utf8_lossy(photo_id);
  const std::string prefix(utf8_prefix(id_text, 8));
  // Comparing lengths below tells whether the id was cut: "local-ab12" shortens to "local-ab", so
  // the full id is hashed too, while "ab12" stays whole and the key is hashed alone.
  const std::string short_id = sanitize_file_name(prefix);
  // The name holds only the id's first characters. Ids that share them (every
  // photo of one local folder starts "local-" and its folder's hash) would give
  // two photos of the same size and time one file, so a cut id joins the key.
  const std::string hashed = prefix.size() == id_text.size()
                                 ? std::string(render_key)
                                 : fmt::format("{}\n{}", render_key, id_text);
  return folder / fmt::format("m{}-{}-{}x{}-p{}-{}.jpg", monitor.logical_index,
                              short_hash12(monitor.device_path), monitor.width, monitor.height,
                              short_id, short_hash12(hashed));
}

// An empty render, or a failed stat on either file, is a miss.
bool rendered_cache_hit(const fs::path& rendered, const fs::path& source) {
  struct stat made {};
  struct stat original {};
  if (::stat(rendered.c_str(), &made) != 0 || made.st_size == 0) return false;
  if (::stat(source.c_str(), &original) != 0) return false;
  // Nanoseconds matter only when the seconds tie: a render at 100 s 5 ns is stale against a source
  // at 100 s 9 ns, and equal times are a hit.
  if (made.st_mtim.tv_sec != original.st_mtim.tv_sec) {
    return made.st_mtim.tv_sec > original.st_mtim.tv_sec;
  }
  return made.st_mtim.tv_nsec >= original.st_mtim.tv_nsec;
}

JpegEncoder default_jpeg_encoder() {
  // A wallpaper is only looked at: halved chroma is invisible there and makes
  // the quality-100 encode about twice as quick and the file smaller.
  return [](RowSource& rows, int quality, int fd, std::size_t budget) {
    return write_jfif_jpeg(rows, JfifSettings{quality, JpegChroma::Half420, budget, kWriteBuffer},
                           fd);
  };
}

// Returns the quality that was kept. Each try needs the rows from the top again, so `rows` must
// allow a restart at row 0, as PreserveBlurRender does.
Result<int, std::string> write_rendered_wallpaper(RowSource& rows, const fs::path& path,
                                                  const JpegEncoder& encoder) {
  const fs::path folder = path.parent_path();
  TRY(create_folder(folder));

  if (rows.layout() != PixelLayout::Rgba8 && rows.layout() != PixelLayout::Rgb8) {
    return std::unexpected(std::string("a rendered wallpaper is written from RGB or RGBA rows"));
  }
  // Written beside the final name and renamed, so a half-written file never
  // sits there looking newer than its source.
  auto pending = TRY(PendingFile::create(folder, path.filename().native(), 0600));
  static constexpr int kQualities[] = {100, 95, 90, 85, 80};
  for (const int quality : kQualities) {
    const bool last = quality == kQualities[std::size(kQualities) - 1];
    // Both calls are needed after a rejected try: truncating drops the longer file's tail but
    // leaves the offset where it was, and writing on from there would put a gap of zeros before
    // the JPEG.
    if (quality != kQualities[0] &&
        (::ftruncate(pending.fd(), 0) != 0 || ::lseek(pending.fd(), 0, SEEK_SET) != 0)) {
      return std::unexpected(
          fmt::format("cannot write rendered wallpaper: {}", std::strerror(errno)));
    }
    // The budget binds from 100 down to 85; at 80 the limit is the largest size_t, so a big
    // picture is still written rather than refused.
    auto written =
        TRY(encoder(rows, quality, pending.fd(),
                    last ? std::numeric_limits<std::size_t>::max() : kRenderedWallpaperBudget));
    if (written.over_budget) continue;
    TRY(pending.commit(path));
    return quality;
  }
  return std::unexpected(std::string("cannot write rendered wallpaper: no quality fitted"));
}

// Copies bytes without encoding again. The new file gets its own modification time, not that of
// `from`.
Result<void, std::string> copy_rendered_wallpaper(const fs::path& from, const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (auto made = create_folder(folder); !made) return made;
  UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source) {
    return std::unexpected(fmt::format("cannot read rendered wallpaper {}: {}",
                                       utf8_lossy(from.native()), std::strerror(errno)));
  }
  auto pending = TRY(PendingFile::create(folder, path.filename().native(), 0600));
  std::vector<char> buffer(kWriteBuffer);
  while (true) {
    const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      return std::unexpected(fmt::format("cannot read rendered wallpaper {}: {}",
                                         utf8_lossy(from.native()), std::strerror(errno)));
    }
    if (got == 0) break;
    // A read may return less than the buffer holds, so only the bytes it delivered are written.
    const std::span<const char> bytes(buffer.data(), static_cast<std::size_t>(got));
    if (auto wrote = write_all(pending.fd(), bytes); !wrote) {
      return std::unexpected(fmt::format("cannot write rendered wallpaper: {}", wrote.error()));
    }
  }
  // Reached only after end of file, so a failed read or write returns before anything is committed
  // to `path`.
  return pending.commit(path);
}

}  // namespace tovanel
