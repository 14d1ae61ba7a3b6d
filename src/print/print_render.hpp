#pragma once
// The finished page of one print: the user's photo fitted into its frame on
// a 300 dpi sheet, filtered, decorated and with its corners cut.
#include <expected>
#include <string>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "imaging/strip_reader.hpp"
#include "print/print_config.hpp"
#include "print/print_page.hpp"
#include "print/print_page_plan.hpp"
#include "print/print_stickers.hpp"

namespace tovanel {

// The local file of `config`'s photo: its original, else its thumbnail.
// Fails with a CommandError, or a lower layer's message as a plain one.
Result<std::string, CommandError> print_photo_file(AppContext& app, const PrintConfig& config);

// The page of the photo in `source` (a local path text) as `plan` lays it out.
Result<PrintPage, CommandError> render_print_page_of(
    const std::string& source, const PrintConfig& config, const PrintPagePlan& plan,
    const StickerArt& stickers = builtin_season_stickers());

// The page of `config`'s photo as `plan` lays it out (of the config's own
// plan without one). Fails as the two above do.
Result<PrintPage, CommandError> render_print_page(
    AppContext& app, const PrintConfig& config, const PrintPagePlan& plan,
    const StickerArt& stickers = builtin_season_stickers());
Result<PrintPage, CommandError> render_print_page(
    AppContext& app, const PrintConfig& config,
    const StickerArt& stickers = builtin_season_stickers());

// Steps after the lookup: frame, then fit, filter, vignette and grain a row
// at a time onto it, then corners.
Result<PrintPage, std::string> compose_print_page(
    StripReader& photo, const PrintConfig& config, const PrintPagePlan& plan,
    const StickerArt& stickers = builtin_season_stickers());
Result<PrintPage, std::string> compose_print_page(
    const DecodedImage& photo, const PrintConfig& config,
    const StickerArt& stickers = builtin_season_stickers());

}  // namespace tovanel
