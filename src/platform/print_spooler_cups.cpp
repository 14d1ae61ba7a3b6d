/*
 * Prints through libcups: it opens the default printer, answers questions about its paper and
 * resolution, and sends it jobs of one document each. CupsSpooler fetches the destination and its
 * capabilities and hands both to a CupsQueue, which owns them from then on. A print runs
 * create_job, start_document, write_data as often as needed, then finish_document. The half-sent
 * document lives in the thread's connection rather than in the queue, so no other request may come
 * between start_document and finish_document.
 */
#include <cups/cups.h>

#include <cstring>

#include "common/result.hpp"
#include "platform/print_spooler.hpp"

namespace tovanel {

namespace {

struct FreeDest {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct FreeInfo {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

// libcups measures in hundredths of a millimetre and the numbers pass through unchanged: A4 is
// 21000 by 29700.
SpoolerMedia media_of(const cups_size_t& size) {
  return SpoolerMedia{size.media, size.width, size.length, size.left,
                      size.top,   size.right, size.bottom};
}

// The options as libcups's list, freed after `call`.
template <class Call>
auto with_options(const std::vector<SpoolerOption>& options, Call call) {
  cups_option_t* list = nullptr;
  int count = 0;
  for (const auto& option : options) {
    // Adding can move the list, hence its address is passed. A repeated name replaces the earlier
    // value, so the count can end up below options.size().
    count = cupsAddOption(option.name.c_str(), option.value.c_str(), count, &list);
  }
  // The result is taken before the list is freed, so it must not point into the list.
  auto result = call(count, list);
  cupsFreeOptions(count, list);
  return result;
}

// libcups keeps one connection per thread for CUPS_HTTP_DEFAULT; every call
// of a queue stays on the thread that opened it.
class CupsQueue final : public PrintQueue {
 public:
  CupsQueue(std::unique_ptr<cups_dest_t, FreeDest> dest,
            std::unique_ptr<cups_dinfo_t, FreeInfo> info)
      : dest_(std::move(dest)), info_(std::move(info)) {}

  std::optional<SpoolerMedia> media_by_size(int width, int length) override {
    cups_size_t size{};
    if (!cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, dest_.get(), info_.get(), width, length,
                                CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
      return std::nullopt;
    }
    return media_of(size);
  }

  std::optional<SpoolerMedia> media_by_name(std::string_view name) override {
    // A string_view need not end in a zero byte, which the C call relies on; the copy adds it.
    const std::string text(name);
    cups_size_t size{};
    if (!cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest_.get(), info_.get(), text.c_str(),
                                CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
      return std::nullopt;
    }
    return media_of(size);
  }

  std::optional<SpoolerResolution> default_resolution() override {
    ipp_attribute_t* attribute =
        cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest_.get(), info_.get(), "printer-resolution");
    // A printer may report no default. The attribute belongs to info_, so it is not freed here.
    if (!attribute || ippGetValueTag(attribute) != IPP_TAG_RESOLUTION) return std::nullopt;
    int y = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int x = ippGetResolution(attribute, 0, &y, &units);
    if (units == IPP_RES_PER_CM) {
      // Dots per centimetre become dots per inch, rounded to the nearest: 118 gives 299.72, plus
      // 0.5 is 300.22, cut to 300.
      x = static_cast<int>(x * 2.54 + 0.5);
      y = static_cast<int>(y * 2.54 + 0.5);
    }
    if (x <= 0 || y <= 0) return std::nullopt;
    return SpoolerResolution{x, y};
  }

  Result<int, std::string> create_job(std::string_view title,
                                      const std::vector<SpoolerOption>& options) override {
    const std::string text(title);
    int job = 0;
    const ipp_status_t status = with_options(options, [&](int count, cups_option_t* list) {
      return cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest_.get(), info_.get(), &job, text.c_str(),
                               count, list);
    });
    // The IPP success codes run up to this one and include success with some options ignored or
    // replaced, so such a job still counts as created.
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE || job <= 0) {
      return std::unexpected(std::string(ippErrorString(status)));
    }
    return job;
  }

  bool start_document(int job, std::string_view name, std::string_view format) override {
    const std::string document(name);
    const std::string type(format);
    // The job's options already stand for its one document.
    return cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest_.get(), info_.get(), job, document.c_str(),
                                 type.c_str(), 0, nullptr, 1) == HTTP_STATUS_CONTINUE;
  }

  bool write_data(std::span<const std::uint8_t> bytes) override {
    return cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(bytes.data()),
                                bytes.size()) == HTTP_STATUS_CONTINUE;
  }

  bool finish_document() override {
    return cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest_.get(), info_.get()) <=
           IPP_STATUS_OK_EVENTS_COMPLETE;
  }

  void cancel_job(int job) override { cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest_.get(), job); }

 private:
  // Members are destroyed in reverse order, so info_ is freed before the destination it describes.
  std::unique_ptr<cups_dest_t, FreeDest> dest_;
  std::unique_ptr<cups_dinfo_t, FreeInfo> info_;
};

class CupsSpooler final : public PrintSpooler {
 public:
  Result<std::unique_ptr<PrintQueue>, QueueFailure> open_default() override {
    // A null name asks libcups for the default destination.
    std::unique_ptr<cups_dest_t, FreeDest> dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    if (!dest) return std::unexpected(QueueFailure{QueueFailure::Kind::NoDefault, {}});
    std::unique_ptr<cups_dinfo_t, FreeInfo> info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info) {
      // Read at once, since the next libcups call on this thread may replace the text.
      const char* text = cupsLastErrorString();
      return std::unexpected(
          QueueFailure{QueueFailure::Kind::Unavailable, text ? text : "unknown error"});
    }
    return std::make_unique<CupsQueue>(std::move(dest), std::move(info));
  }
};

}  // namespace

std::unique_ptr<PrintSpooler> make_cups_spooler() {
  return std::make_unique<CupsSpooler>();
}

}  // namespace tovanel
