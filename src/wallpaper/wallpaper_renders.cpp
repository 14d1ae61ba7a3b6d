#include "wallpaper/wallpaper_renders.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include <fmt/format.h>

#include "common/budgeted_tasks.hpp"
#include "common/failure_of.hpp"
#include "common/in_order.hpp"
#include "common/utf8_text.hpp"
#include "imaging/image_decoding.hpp"
#include "storage/db/wallpaper_records.hpp"
#include "wallpaper/fit_composition.hpp"
#include "wallpaper/state_snapshot.hpp"
#include "wallpaper/wallpaper_log.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

using std::chrono::steady_clock;

// The file name of the source when it is text, else the whole path made text.
std::string source_label(const fs::path& source) {
  const std::string name = source.filename().native();
  if (!name.empty() && is_valid_utf8(name)) return name;
  return utf8_lossy(source.native());
}

// The jobs that make one picture: a photo in one mode for monitors of one
// size. The first of each is rendered; the others take a copy of its file.
std::vector<std::vector<std::size_t>> same_pictures(const std::vector<RenderJob>& jobs) {
  using Picture = std::tuple<std::string, std::uint32_t, std::uint32_t, FitMode>;
  std::map<Picture, std::size_t> seen;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const RenderJob& job = jobs[i];
    const Picture picture{job.source.native(), job.row.monitor.width, job.row.monitor.height,
                          job.row.fit_mode};
    const auto [at, added] = seen.try_emplace(picture, groups.size());
    if (added) groups.emplace_back();
    groups[at->second].push_back(i);
  }
  return groups;
}

// What one render job came to, held until the jobs before it are written.
struct RenderOutcome {
  explicit RenderOutcome(const Clock& clock) : lines(clock) {}
  HeldWallpaperLines lines;
  bool made = false;
  bool ended = false;
  std::string failure;  // set when it was not made
};

class RenderPass {
 public:
  RenderPass(const WallpaperPlanInput& in, const WallpaperPlan& plan,
             const WallpaperRenderTools& tools)
      : in_(in),
        plan_(plan),
        tools_(tools),
        total_(plan.jobs.size()),
        groups_(same_pictures(plan.jobs)),
        renders_(total_, false),
        order_(total_, [this](std::size_t i) { release(i); }) {
    outcomes_.reserve(total_);
    for (std::size_t i = 0; i < total_; ++i) outcomes_.emplace_back(in.app.clock);
    for (const auto& group : groups_) renders_[group.front()] = true;
  }

  // Every job rendered or failed, and written to the log in order.
  void run() {
    if (!groups_.empty()) emit_render_progress(in_.app, 0, render_count(), std::nullopt);
    BudgetedTasks tasks(in_.app.pool, tools_.limits, groups_.size());
    for (const auto& group : groups_) {
      const RenderJob& first = plan_.jobs[group.front()];
      const std::size_t memory = composition_peak_bytes(first.source, first.analysis,
                                                        first.row.monitor, first.row.fit_mode);
      tasks.start(
          memory, [this, &group, &tasks] { render_group(group, tasks); },
          [this, &group](const std::string& reason) { abandon(group, reason); });
    }
    tasks.wait();
  }

  bool made(std::size_t i) const { return outcomes_[i].made; }

 private:
  void render_group(const std::vector<std::size_t>& group, BudgetedTasks& tasks) {
    const RenderJob& first = plan_.jobs[group.front()];
    std::optional<std::string> first_failure;
    for (const std::size_t i : group) {
      const RenderJob& job = plan_.jobs[i];
      RenderOutcome& outcome = outcomes_[i];
      announce(job, i);
      const auto began = steady_clock::now();
      std::string failure;
      if (!first_failure) {
        failure = compose_and_write(job, outcome.lines, tasks);
        first_failure = failure;
      } else {
        outcome.lines.add(render_diagnostics_line(job.row.monitor, job.row.fit_mode, job.analysis));
        if (!first_failure->empty()) {
          failure = *first_failure;
        } else if (auto copied = copy_rendered_wallpaper(first.rendered, job.rendered); !copied) {
          failure = copied.error();
        }
      }
      end(i, failure, began);
    }
  }

  // The first job of a picture: rendered, encoded and written.
  std::string compose_and_write(const RenderJob& job, HeldWallpaperLines& lines,
                                BudgetedTasks& tasks) {
    // A HEIC photo decodes on the slots that no render still to come needs.
    const std::size_t width = std::max<std::size_t>(tools_.limits.width, 1);
    const SlotLoan loan = tasks.borrow_idle(heif_file_name(job.source) ? width - 1 : 0);
    auto image =
        compose_fit_mode(lines.log(), job.row.monitor, job.row.fit_mode, job.analysis, job.source,
                         tools_.background, static_cast<unsigned>(1 + loan.count()));
    if (!image) return text(image.error());
    if (auto wrote = write_rendered_wallpaper(**image, job.rendered, tools_.encoder); !wrote) {
      return wrote.error();
    }
    return {};
  }

  void announce(const RenderJob& job, std::size_t i) {
    const MonitorSummary& monitor = job.row.monitor;
    outcomes_[i].lines.add(
        fmt::format("wallpaper_stage=render_start index={} render_index={} total={} monitor={} "
                    "display_name={} photo_id={} mode={}",
                    job.number, i + 1, total_, monitor.device_path, monitor.display_name,
                    job.row.photo.photo.photo_id, fit_mode_name(job.row.fit_mode)));
  }

  std::uint32_t render_count() const { return static_cast<std::uint32_t>(groups_.size()); }

  // "Rendering n/N": n counts the renders ended, made or not, whatever their
  // order; the copies of a picture are no renders of their own.
  void count_render(const RenderJob& job) {
    const MonitorSummary& monitor = job.row.monitor;
    std::lock_guard<std::mutex> lock(progress_);
    ++renders_ended_;
    emit_render_progress(in_.app, renders_ended_, render_count(),
                         fmt::format("{} - {}x{} - {}", monitor.display_name, monitor.width,
                                     monitor.height, job.row.photo.photo.photo_id));
  }

  void end(std::size_t i, const std::string& failure, steady_clock::time_point began) {
    const RenderJob& job = plan_.jobs[i];
    RenderOutcome& outcome = outcomes_[i];
    const MonitorSummary& monitor = job.row.monitor;
    const std::string& photo_id = job.row.photo.photo.photo_id;
    if (failure.empty()) {
      outcome.lines.add(fmt::format(
          "wallpaper_stage=render_completed index={} render_index={} total={} "
          "monitor={} photo_id={} source_width={} source_height={} target_width={} "
          "target_height={} render_duration_ms={} rendered_path={}",
          job.number, i + 1, total_, monitor.device_path, photo_id, job.analysis.width.value_or(0),
          job.analysis.height.value_or(0), monitor.width, monitor.height, elapsed_ms(began),
          utf8_lossy(job.rendered.native())));
      outcome.made = true;
    } else {
      outcome.lines.add(fmt::format(
          "wallpaper_stage=render_skipped index={} monitor={} photo_id={} file={} "
          "error={}",
          job.number, monitor.device_path, photo_id, source_label(job.source), failure));
      outcome.failure = failure;
    }
    outcome.ended = true;
    if (renders_[i]) count_render(job);
    order_.done(i);
  }

  // A render task that threw, or that the pool dropped as it closes: the
  // jobs it had not ended fail with the reason.
  void abandon(const std::vector<std::size_t>& group, const std::string& reason) {
    for (const std::size_t i : group) {
      if (!outcomes_[i].ended) end(i, reason, steady_clock::now());
    }
  }

  // In job order: the lines written, a failed photo named among the skipped.
  void release(std::size_t i) {
    RenderOutcome& outcome = outcomes_[i];
    outcome.lines.write(in_.dirs);
    if (!outcome.made) add_skipped_image(in_.skipped, source_label(plan_.jobs[i].source));
  }

  const WallpaperPlanInput& in_;
  const WallpaperPlan& plan_;
  const WallpaperRenderTools& tools_;
  const std::size_t total_;
  const std::vector<std::vector<std::size_t>> groups_;
  std::vector<bool> renders_;  // the jobs that render their picture, not copy it
  std::vector<RenderOutcome> outcomes_;
  InOrder order_;
  std::mutex progress_;
  std::uint32_t renders_ended_ = 0;
};

}  // namespace

Result<std::vector<AppliedWallpaper>, CommandError> render_wallpapers(
    const WallpaperPlanInput& in, const WallpaperPlan& plan, const WallpaperRenderTools& tools) {
  RenderPass pass(in, plan, tools);
  pass.run();

  std::vector<AppliedWallpaper> rendered_set = plan.hits;
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
    const RenderJob& job = plan.jobs[i];
    if (pass.made(i)) rendered_set.push_back(applied_from(job.row, job.source, job.rendered));
  }

  std::vector<RenderedImageRow> rendered_rows;
  for (const auto& image : rendered_set) rendered_rows.push_back(rendered_image_row(image));
  std::vector<std::string> candidate_ids;
  for (const auto& photo : in.candidates) candidate_ids.push_back(photo.photo_id);
  if (auto saved = save_rendered_images(in.app.database, in.dirs.db, in.user_id, in.device_id,
                                        plan.selection_key, plan.pool_signature,
                                        plan.monitor_signature, rendered_rows, candidate_ids);
      !saved) {
    return plain_failure_of(saved);
  }
  append_wallpaper_log(
      in.dirs, in.app.clock,
      fmt::format("wallpaper_stage=rendered_images_saved row_count={}", rendered_rows.size()));
  return rendered_set;
}

}  // namespace tovanel
