#pragma once
// The camera and position facts the photo analysis stores for a file.
#include <filesystem>
#include <optional>
#include <string>

#include "imaging/exif_value.hpp"

namespace tovanel {

struct PhotoExifFacts {
  std::optional<std::string> camera_make;   // display text of IFD0 Make
  std::optional<std::string> camera_model;  // display text of IFD0 Model
  std::optional<double> gps_latitude;       // signed decimal degrees
  std::optional<double> gps_longitude;

  // Make, one space and model, when both are known.
  std::optional<std::string> capture_device() const;
};

PhotoExifFacts photo_exif_facts(const ExifAttributes& attributes);

// Reads the file's EXIF block; every fact is absent when there is none.
PhotoExifFacts read_photo_exif_facts(const std::filesystem::path& path);

}  // namespace tovanel
