/*
 * Fills the plan in dependency order: the photo window needs the page and the insets, and the
 * placement needs the sheet, so each step reads only fields set before it.
 */
#include "print/print_page_plan.hpp"

namespace tovanel {

PrintPagePlan plan_print_page(const PrintConfig& config) {
  PrintPagePlan plan;
  plan.paper = &find_paper_size(config.paper_size_id);
  plan.portrait = page_size_px(*plan.paper, false);
  plan.page = page_size_px(*plan.paper, config.landscape);
  plan.insets = print_frame_insets(config);
  plan.window = photo_window(plan.page, plan.insets);
  plan.sheet = sheet_geometry(*plan.paper, config.landscape, config.print_safety_margins);
  plan.placement = place_image(plan.sheet, plan.page.width, plan.page.height);
  return plan;
}

}  // namespace tovanel
