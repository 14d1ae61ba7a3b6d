#pragma once
// The system's print spooler: the default printer, what it knows of its paper
// and resolution, and one job of one document sent to it.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tovanel {

struct SpoolerOption {
  std::string name;
  std::string value;

  friend bool operator==(const SpoolerOption&, const SpoolerOption&) = default;
};

// One paper the printer knows, its sizes and unprintable strips in
// hundredths of a millimetre.
struct SpoolerMedia {
  std::string name;
  int width = 0;
  int length = 0;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  friend bool operator==(const SpoolerMedia&, const SpoolerMedia&) = default;
};

struct SpoolerResolution {
  int x_dpi = 0;
  int y_dpi = 0;

  friend bool operator==(const SpoolerResolution&, const SpoolerResolution&) = default;
};

// The default printer, opened with its capabilities. The calls of one job
// are create_job, start_document, write_data (any number of times) and
// finish_document, on the thread that opened the queue.
class PrintQueue {
 public:
  virtual ~PrintQueue() = default;
  // The printer's paper of that size; none when it has none.
  virtual std::optional<SpoolerMedia> media_by_size(int width, int length) = 0;
  // The paper of that name, custom sizes included; none when it is unknown.
  virtual std::optional<SpoolerMedia> media_by_name(std::string_view name) = 0;
  // None when the printer names no default resolution.
  virtual std::optional<SpoolerResolution> default_resolution() = 0;

  // The job's id; the failure is the spooler's status.
  virtual Result<int, std::string> create_job(std::string_view title,
                                              const std::vector<SpoolerOption>& options) = 0;
  virtual bool start_document(int job, std::string_view name, std::string_view format) = 0;
  virtual bool write_data(std::span<const std::uint8_t> bytes) = 0;
  virtual bool finish_document() = 0;
  virtual void cancel_job(int job) = 0;
};

struct QueueFailure {
  enum class Kind { NoDefault, Unavailable } kind = Kind::NoDefault;
  std::string message;  // the spooler's text, for Unavailable
};

class PrintSpooler {
 public:
  virtual ~PrintSpooler() = default;
  virtual Result<std::unique_ptr<PrintQueue>, QueueFailure> open_default() = 0;
};

// CUPS: the default destination of the server libcups is configured for.
std::unique_ptr<PrintSpooler> make_cups_spooler();

}  // namespace tovanel
