#pragma once
// The finished page of one print: the user's photo fitted into its frame on
// a 300 dpi sheet, filtered, decorated and with its corners cut.
#include <expected>
#include <string>

#include "common/command_error.hpp"
#include "core/app_context.hpp"
#include "imaging/strip_reader.hpp"
#include "print/print_config.hpp"
#include "print/print_page.hpp"
#include "print/print_page_plan.hpp"
#include "print/print_stickers.hpp"

namespace tovanel {

// The page of `config`'s photo as `plan` lays it out (of the config's own
// plan without one). Fails with a CommandError, or a lower layer's message as
// a plain one.
std::expected<PrintPage, CommandError> render_print_page(
    AppContext& app, const PrintConfig& config, const PrintPagePlan& plan,
    const StickerArt& stickers = builtin_season_stickers());
std::expected<PrintPage, CommandError> render_print_page(
    AppContext& app, const PrintConfig& config,
    const StickerArt& stickers = builtin_season_stickers());

// Steps after the lookup: frame, then fit, filter, vignette and grain a row
// at a time onto it, then corners.
std::expected<PrintPage, std::string> compose_print_page(
    StripReader& photo, const PrintConfig& config, const PrintPagePlan& plan,
    const StickerArt& stickers = builtin_season_stickers());
std::expected<PrintPage, std::string> compose_print_page(
    const DecodedImage& photo, const PrintConfig& config,
    const StickerArt& stickers = builtin_season_stickers());

}  // namespace tovanel
