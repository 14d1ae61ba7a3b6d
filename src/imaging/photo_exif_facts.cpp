/*
 * Turns EXIF attributes into camera and position facts, each looked up on its own, so that a
 * missing tag leaves its own fact empty and the others stand.
 */
#include "imaging/photo_exif_facts.hpp"

#include "imaging/exif_reader.hpp"
#include "imaging/gps_coordinates.hpp"

namespace tovanel {

namespace {

std::optional<std::string> display_text_of(const ExifAttributes& attributes, std::uint16_t tag) {
  const ExifValue* value = attributes.find(ExifDirectory::Primary, tag);
  if (value == nullptr) return std::nullopt;
  return exif_display_text(*value);
}

}  // namespace

std::optional<std::string> PhotoExifFacts::capture_device() const {
  if (!camera_make || !camera_model) return std::nullopt;
  return *camera_make + " " + *camera_model;
}

PhotoExifFacts photo_exif_facts(const ExifAttributes& attributes) {
  // A null from find is passed on as it is, so gps_to_decimal_degrees decides what a missing value
  // or reference gives. Latitude and longitude are worked out apart, and one can be present
  // without the other.
  const auto gps = [&](std::uint16_t tag) { return attributes.find(ExifDirectory::Gps, tag); };
  return {
      .camera_make = display_text_of(attributes, exif_tag::kMake),
      .camera_model = display_text_of(attributes, exif_tag::kModel),
      .gps_latitude =
          gps_to_decimal_degrees(gps(exif_tag::kGpsLatitude), gps(exif_tag::kGpsLatitudeRef)),
      .gps_longitude =
          gps_to_decimal_degrees(gps(exif_tag::kGpsLongitude), gps(exif_tag::kGpsLongitudeRef)),
  };
}

PhotoExifFacts read_photo_exif_facts(const std::filesystem::path& path) {
  const auto attributes = read_exif_attributes(path);
  return attributes ? photo_exif_facts(*attributes) : PhotoExifFacts{};
}

}  // namespace tovanel
