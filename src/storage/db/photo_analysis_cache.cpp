/*
 * Answers what a photo file measures and shows in its EXIF data, from a database row while that
 * row still fits the file. A call first takes the file's path text, size and modification time and
 * compares them with the stored row. On a match the stored facts are returned; otherwise the file
 * is measured, its EXIF read and its hash taken, and the row is overwritten. Measuring tries the
 * image headers before a full decode. The lookup and the store each open their own connection, so
 * none of theirs is held during the slow work between them.
 */
#include "storage/db/photo_analysis_cache.hpp"

#include <fmt/format.h>

#include <chrono>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/local_path_text.hpp"
#include "common/result.hpp"
#include "common/rfc3339.hpp"
#include "common/sha256.hpp"
#include "imaging/decode_footprint.hpp"
#include "imaging/heic_decoder.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/photo_exif_facts.hpp"
#include "storage/db/row_reader.hpp"

namespace tovanel {

namespace {

// What identifies the file's current content for the cache.
struct FileIdentity {
  std::string path_text;
  std::int64_t size = 0;
  // Kept as text because it is compared for equality with the text column file_mtime; a change in
  // how it is formatted would make every stored row miss once.
  std::string mtime;
};

// Uses the error_code overloads, so a missing or unreadable file comes back as an error text with
// its path instead of an exception.
Result<FileIdentity, std::string> file_identity(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return std::unexpected(fmt::format("{}: {}", error.message(), file.string()));
  const auto written = std::filesystem::last_write_time(file, error);
  if (error) return std::unexpected(fmt::format("{}: {}", error.message(), file.string()));
  // File times count on a clock whose epoch the C++ standard leaves open, so the time is moved to
  // the system clock before it is formatted as UTC.
  const auto utc = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(written));
  return FileIdentity{local_path_text(file.native()), static_cast<std::int64_t>(size),
                      format_rfc3339_utc(utc)};
}

Result<std::optional<PhotoAnalysis>, std::string> fetch_stored_analysis(
    Database& database, const std::filesystem::path& db_folder, std::string_view photo_id) {
  auto connection = TRY(database.open(db_folder));
  auto statement = TRY(prepare_with_texts(
      connection,
      "SELECT source_path, width, height, orientation, aspect_ratio, analyzed_at, gps_latitude, "
      "gps_longitude, camera_make, camera_model, capture_device, file_size, file_mtime, "
      "file_hash FROM photo_analysis WHERE photo_id = ?1",
      photo_id));
  auto found = TRY(statement.step());
  // No row is a normal result, not an error: the caller gets an empty optional and analyses the
  // file.
  if (!found) return std::optional<PhotoAnalysis>();
  PhotoAnalysis stored;
  PhotoMetadata& m = stored.metadata;
  // The reads go by position, so they must keep the order of the columns in the SELECT above. The
  // cursor's error is looked at once, after the whole chain.
  StrictColumnCursor cursor(statement);
  cursor.read(stored.source_path)
      .read(m.width)
      .read(m.height)
      .read(m.orientation)
      .read(m.aspect_ratio)
      .read(m.analyzed_at)
      .read(m.gps_latitude)
      .read(m.gps_longitude)
      .read(m.camera_make)
      .read(m.camera_model)
      .read(m.capture_device)
      .read(stored.file_size)
      .read(stored.file_mtime)
      .read(stored.file_hash);
  if (cursor.error()) return std::unexpected(*cursor.error());
  if (stored.file_size && *stored.file_size < 0) stored.file_size = 0;
  return std::optional(std::move(stored));
}

// An empty optional never equals a value, so a row with a NULL path, size or modification time
// counts as stale. Width, height and orientation must also be present. The hash is not compared: a
// file rewritten with the same size and modification time still matches.
bool still_describes(const PhotoAnalysis& stored, const FileIdentity& current) {
  const PhotoMetadata& m = stored.metadata;
  return stored.source_path == current.path_text && stored.file_size == current.size &&
         stored.file_mtime == current.mtime && m.width && m.height && m.orientation;
}

// Width, height and file size must be set, since they are dereferenced without a check; the caller
// fills all three. The row's analyzed_at is not written: the column takes the database's own time,
// so a later hit returns that time and not the one given after the fresh analysis.
Result<void, std::string> store_analysis(Database& database, const std::filesystem::path& db_folder,
                                         std::string_view photo_id, const PhotoAnalysis& row) {
  auto connection = TRY(database.open(db_folder));
  // A stale row is replaced whole, its EXIF columns and hash included.
  auto statement = TRY(connection.prepare(
      "INSERT INTO photo_analysis (photo_id, source_path, width, height, orientation, "
      "aspect_ratio, file_size, file_mtime, file_hash, gps_latitude, gps_longitude, camera_make, "
      "camera_model, capture_device, analyzed_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
      "?8, ?9, ?10, ?11, ?12, ?13, ?14, datetime('now'), datetime('now')) "
      "ON CONFLICT(photo_id) DO UPDATE SET source_path = excluded.source_path, "
      "width = excluded.width, height = excluded.height, orientation = excluded.orientation, "
      "aspect_ratio = excluded.aspect_ratio, file_size = excluded.file_size, "
      "file_mtime = excluded.file_mtime, file_hash = excluded.file_hash, "
      "gps_latitude = excluded.gps_latitude, gps_longitude = excluded.gps_longitude, "
      "camera_make = excluded.camera_make, camera_model = excluded.camera_model, "
      "capture_device = excluded.capture_device, analyzed_at = excluded.analyzed_at, "
      "updated_at = excluded.updated_at"));
  const PhotoMetadata& m = row.metadata;
  // An absent value is bound as NULL, which on an update clears the old one: a replaced photo
  // without a position does not keep the coordinates of its predecessor.
  const auto bind_real = [&](int index, const std::optional<double>& value) {
    return value ? statement.bind_double(index, *value) : statement.bind_null(index);
  };
  for (auto bound :
       {statement.bind_text(1, photo_id), statement.bind_optional_text(2, row.source_path),
        statement.bind_int64(3, *m.width), statement.bind_int64(4, *m.height),
        statement.bind_optional_text(5, m.orientation), bind_real(6, m.aspect_ratio),
        statement.bind_int64(7, *row.file_size), statement.bind_optional_text(8, row.file_mtime),
        statement.bind_optional_text(9, row.file_hash), bind_real(10, m.gps_latitude),
        bind_real(11, m.gps_longitude), statement.bind_optional_text(12, m.camera_make),
        statement.bind_optional_text(13, m.camera_model),
        statement.bind_optional_text(14, m.capture_device)}) {
    if (!bound) return bound;
  }
  return statement.run();
}

// The hash only tells a changed file apart: an unreadable one is kept without it.
std::optional<std::string> file_hash_or_none(const std::filesystem::path& file) {
  auto hash = file_sha256_hex(file);
  if (!hash) return std::nullopt;
  return std::move(*hash);
}

}  // namespace

// Expects the upright size, with any rotation already applied: 3000 by 4000 is portrait, 4000 by
// 3000 landscape.
std::string photo_orientation(std::uint32_t width, std::uint32_t height) {
  if (width < height) return "portrait";
  if (width == height) return "square";
  return "landscape";
}

double photo_aspect_ratio(std::uint32_t width, std::uint32_t height) {
  // The cast comes before the division, so 4000 by 3000 gives 1.333… and not the integer 1. With a
  // height of 0 the result is the width itself.
  return static_cast<double>(width) / static_cast<double>(height == 0 ? 1 : height);
}

Result<ImageSize, std::string> measure_decoded_image(const std::filesystem::path& file) {
  return measure_decoded_image_on(file, 0);
}

// Goes from cheap to costly: JPEG header, HEIC boxes, then a full decode. The thread count matters
// only for the last.
Result<ImageSize, std::string> measure_decoded_image_on(const std::filesystem::path& file,
                                                        unsigned threads) {
  // A camera JPEG tells its decoded size in its header: the analysis needs no
  // decode of its own, and the photo's renders are its one decode (they fail
  // on damaged data as a decode here would).
  if (const auto size = jpeg_upright_size(file)) return ImageSize{size->width, size->height};
  // A HEIC's boxes tell the same.
  if (const auto extension = image_file_extension(file);
      extension == "heic" || extension == "heif") {
    // When the boxes give no size, the file falls through to the full decode instead of failing.
    if (const auto size = heic_upright_size(file)) return ImageSize{size->width, size->height};
  }
  auto image = decode_image_file_on(file, threads);
  if (!image) {
    const auto& error = image.error();
    // The cause, when there is one, is appended after a colon, as callers get plain text only.
    return std::unexpected(error.cause ? error.message + ": " + *error.cause : error.message);
  }
  return ImageSize{image->width, image->height};
}

Result<PhotoMetadata, std::string> get_or_analyze_photo(Database& database,
                                                        const std::filesystem::path& db_folder,
                                                        std::string_view photo_id,
                                                        const std::filesystem::path& file,
                                                        unsigned decode_threads) {
  // Static because PhotoAnalysisTools keeps only a reference to the clock, which must outlive the
  // call below.
  static const SystemClock system_clock;
  const ImageMeasure measure = [decode_threads](const std::filesystem::path& path) {
    return measure_decoded_image_on(path, decode_threads);
  };
  // The last argument's type picks the overload that does the work; this one only supplies the
  // real clock and decoder.
  return get_or_analyze_photo(database, db_folder, photo_id, file,
                              PhotoAnalysisTools{system_clock, measure});
}

Result<PhotoMetadata, std::string> get_or_analyze_photo(Database& database,
                                                        const std::filesystem::path& db_folder,
                                                        std::string_view photo_id,
                                                        const std::filesystem::path& file,
                                                        const PhotoAnalysisTools& tools) {
  // Taken before the measuring on purpose: if the file changes during the work, the row carries
  // the old size or time and the next call analyses it again. A missing file fails here even when
  // a row for the photo exists.
  auto current = TRY(file_identity(file));

  // The lookup's connection is closed before the slow work starts.
  auto stored = TRY(fetch_stored_analysis(database, db_folder, photo_id));
  if (stored && still_describes(*stored, current)) return std::move((stored)->metadata);

  // A failed measurement returns before anything is written, so an older row stays as it was.
  auto size = TRY(tools.measure(file));
  const auto analyzed_at = format_rfc3339_utc(tools.clock.now());
  const auto exif = read_photo_exif_facts(file);

  // Built from the identity taken at the start, not from a second look at the file. A hash that
  // can't be computed leaves file_hash empty and does not fail the analysis.
  PhotoAnalysis fresh{
      .source_path = current.path_text,
      .metadata =
          {
              .width = size.width,
              .height = size.height,
              .orientation = photo_orientation(size.width, size.height),
              .aspect_ratio = photo_aspect_ratio(size.width, size.height),
              .analyzed_at = analyzed_at,
              .gps_latitude = exif.gps_latitude,
              .gps_longitude = exif.gps_longitude,
              .camera_make = exif.camera_make,
              .camera_model = exif.camera_model,
              .capture_device = exif.capture_device(),
          },
      .file_size = current.size,
      .file_mtime = current.mtime,
      .file_hash = file_hash_or_none(file),
  };
  // A failed write fails the whole call, although the facts are already known.
  TRY(store_analysis(database, db_folder, photo_id, fresh));
  return std::move(fresh.metadata);
}

}  // namespace tovanel
