/*
 * Produces the credit file of a gallery category and the JSON text of a progress report. Credit
 * lines and numbered names share one numbering, which ties a line to its picture. The file is
 * built as one string, written to a pending file and then committed under its final name.
 */
#include "gallery/gallery_credits.hpp"

#include <cstdio>

#include "common/failure_of.hpp"
#include "common/json_text.hpp"
#include "common/pending_file.hpp"
#include "common/result.hpp"
#include "common/write_all.hpp"
#include "gallery/gallery_image_download.hpp"

namespace tovanel {

// Three digits is a minimum: 7 gives "007" and 1234 stays "1234". The largest 32-bit number has
// ten digits, so it fits the buffer with its terminator.
std::string gallery_numbered_name(std::string_view category_id, std::uint32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(number));
  return std::string(category_id) + "_" + digits;
}

std::string gallery_attribution_text(std::string_view category_id, std::string_view emoji,
                                     const std::vector<OpenverseImage>& credits) {
  std::string text = "Category: " + std::string(emoji) + " " + std::string(category_id) + "\n\n";
  text += "Images searched and downloaded from Openverse (" + std::string(kOpenverseSiteUrl) +
          "), filtered to the CC0 license.\n";
  text += "CC0 1.0 (" + std::string(kCreativeCommonsSiteUrl) +
          "/publicdomain/zero/1.0/): no rights reserved \u2014 free for any use, attribution NOT "
          "required.\n";
  text += "Creator credits below are optional courtesy attribution.\n\n";
  // Numbers come from the position in `credits`, starting at 1, so the list must hold just the
  // saved pictures in their saved order; an extra or missing record would shift each later credit
  // to another picture.
  std::uint32_t number = 0;
  for (const auto& image : credits) {
    // The fallbacks replace only absent values; a creator that is present but empty is written as
    // it is.
    text += gallery_numbered_name(category_id, ++number) + " \u2014 " +
            image.creator.value_or("Unknown") + " (license: " + image.license.value_or("cc0") +
            ") \u2014 " + image.foreign_landing_url.value_or(image.url) + "\n";
  }
  return text;
}

Result<void, std::string> write_gallery_attribution(const std::filesystem::path& folder,
                                                    std::string_view category_id,
                                                    std::string_view emoji,
                                                    const std::vector<OpenverseImage>& credits) {
  const std::string text = gallery_attribution_text(category_id, emoji, credits);
  auto pending = TRY(PendingFile::create(folder, kAttributionFileName));
  // A failed write returns before the commit, so a credit file from an earlier download isn't
  // replaced by a partial one.
  if (auto wrote = write_all(pending.fd(), text); !wrote) return wrote;
  return pending.commit(folder / std::string(kAttributionFileName));
}

// The keys are fixed text and the numbers go in bare. The string values go through
// append_json_string, which has to supply their quotes, as the surrounding text has none.
std::string gallery_progress_json(const GalleryProgress& progress) {
  std::string out = "{\"done\":" + std::to_string(progress.done) +
                    ",\"total\":" + std::to_string(progress.total) + ",\"categoryId\":";
  append_json_string(out, progress.category_id);
  out += ",\"categoryEmoji\":";
  append_json_string(out, progress.category_emoji);
  out += ",\"filename\":";
  append_json_string(out, progress.filename);
  out += ",\"status\":";
  append_json_string(out, progress.status);
  out += ",\"failedCount\":" + std::to_string(progress.failed_count) + "}";
  return out;
}

}  // namespace tovanel
