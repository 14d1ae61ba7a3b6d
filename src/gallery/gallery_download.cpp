/*
 * Runs one gallery command from chosen category ids to registered folders. The ids are matched to
 * presets, then each category in turn is searched, its results shuffled and trimmed, and the
 * pictures saved one by one while a shared Run carries the budget and the counters from category
 * to category. A single failed search or picture is logged and passed over; failures of sign-in,
 * presets, folder creation or the client end the command. Registration is a second pass that
 * starts only after all downloads and only when this run saved something. Network address, pauses,
 * chance and log all come in through GalleryDownloadServices.
 */
#include "gallery/gallery_download.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/failure_of.hpp"
#include "common/local_path_text.hpp"
#include "common/result.hpp"
#include "core/backend_session.hpp"
#include "gallery/gallery_credits.hpp"
#include "gallery/gallery_folders.hpp"
#include "gallery/gallery_image_download.hpp"
#include "gallery/gallery_presets.hpp"
#include "gallery/openverse_search.hpp"
#include "local_folder/local_folder_groups.hpp"

namespace tovanel {

namespace {

// A folder that already exists is no error for create_directories, so repeated runs pass. Missing
// parents are made too.
Result<void, CommandError> create_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return std::unexpected(
        CommandError(kGalleryFolderCreateFailed).with_param_str("error", error.message()));
  }
  return {};
}

// The presets keep keywords joined by commas, the search wants words: "nature,landscape,mountain"
// becomes "nature landscape mountain".
std::string search_query(std::string keywords) {
  std::replace(keywords.begin(), keywords.end(), ',', ' ');
  return keywords;
}

CommandError no_results(std::string_view query) {
  return CommandError(kGallerySearchNoResults).with_param_str("query", query);
}

// The command's counters, fresh for each run.
struct Run {
  // The goal shown in progress events, set once before the first search. It is not lowered when a
  // category yields less, so `done` may end below it.
  std::uint32_t total = 0;
  // Pictures the whole command may still save. Only a saved picture lowers it, so failed attempts
  // cost nothing here, and budget + done stays at 30.
  std::uint32_t budget = kGalleryImagesPerCommand;
  std::uint32_t done = 0;
  // One entry for each failed attempt. A name can occur more than once, since a failed number is
  // tried again with the next record.
  std::vector<std::string> failed_names{};
};

// Whether a search's error is the request itself failing: no answer came.
bool got_no_answer(const CommandError& error) {
  return error.code() == kGallerySearchRequestFailed;
}

// One category's search: the records of the drawn page, or of page 1 when the
// drawn one had none. Empty when there is nothing to try; the reason is
// logged. `answered` is false when no search of it got any answer.
struct CategorySearch {
  std::vector<OpenverseImage> records;
  bool answered = true;
};

// Makes one request when page 1 is drawn and at most two otherwise. For example, page 3 drawn and
// empty leads to a pause and then page 1; page 1 drawn and empty ends at once, as asking again
// would repeat the same request.
CategorySearch search_category(HttpClient& client, const GalleryCategory& category,
                               const GalleryDownloadServices& services) {
  const std::string query = search_query(category.search_keywords);
  const std::uint32_t page = draw_gallery_page(services.random);
  // A failed search of a later page only leads to page 1.
  auto first = search_openverse_images(client, services.api_base, query, page);
  // value_or turns a failure into an empty list and copies rather than moves, which leaves `first`
  // whole for the reads of its error here and below. An error other than a failed request still
  // counts as an answer.
  CategorySearch search{first.value_or(std::vector<OpenverseImage>{}),
                        first || !got_no_answer(first.error())};
  if (search.records.empty() && page != 1) {
    // This second request comes right after the first, so it needs the same spacing that the
    // caller keeps between categories.
    services.sleep(kGallerySearchPause);
    auto retry = search_openverse_images(client, services.api_base, query, 1);
    if (!retry) {
      write_gallery_log(services.log, "search failed: " + category.id + " (" +
                                          command_error_to_json(retry.error()) + ")");
      // One answer is enough: if page 3 came back empty and page 1 then got no reply, `answered`
      // stays true.
      search.answered = search.answered || !got_no_answer(retry.error());
      // Returns here because the reason is already logged; going on would log a second, less exact
      // one for the same category.
      return search;
    }
    search.records = std::move(*retry);
    search.answered = true;
  }
  if (search.records.empty()) {
    // A failed search of page 1 was not tried again: its own reason is the one.
    const CommandError reason = !first && page == 1 ? first.error() : no_results(query);
    write_gallery_log(services.log,
                      "search failed: " + category.id + " (" + command_error_to_json(reason) + ")");
  }
  // Empty records are the only sign of failure the caller gets; it moves on to the next category.
  return search;
}

// Tries the records in order until the quota is saved; true when any was.
bool download_category(AppContext& app, HttpClient& client, const GalleryCategory& category,
                       const std::string& folder, std::vector<OpenverseImage> records,
                       std::uint32_t quota, Run& run, const GalleryDownloadServices& services) {
  std::uint32_t successes = 0;
  // Only records whose picture was saved, in the order of their numbers, so the credit file names
  // no picture that is missing.
  std::vector<OpenverseImage> credits;
  for (const auto& record : records) {
    // Checked before each attempt, so the records left over after the quota is met are never
    // requested.
    if (successes >= quota) break;
    // Taken from the successes, not from the position in the list, which keeps the saved numbers
    // free of gaps. If record 1 is saved as number 1 and record 2 fails as number 2, record 3 is
    // tried as number 2 again.
    const std::uint32_t number = successes + 1;
    const std::string file_name =
        gallery_numbered_name(category.id, number) + "." + gallery_image_extension(record);
    auto saved = download_gallery_image(client, record.url, folder, file_name);
    std::string status = "ok";
    if (saved) {
      credits.push_back(record);
      successes = number;
      // Cannot wrap below zero: the caller's quota is at most the budget, and this runs at most
      // quota times.
      --run.budget;
      ++run.done;
    } else {
      write_gallery_log(services.log, "download failed: " + file_name + " (" +
                                          command_error_to_json(saved.error()) + ")");
      run.failed_names.push_back(file_name);
      status = "failed";
    }
    // Sent after the counters are updated, so `done` already includes this picture. A failed
    // attempt is announced too, with `done` unchanged and `failed_count` one higher.
    app.shell.emit_event(kGalleryProgressEvent,
                         gallery_progress_json({
                             .done = run.done,
                             .total = run.total,
                             .category_id = category.id,
                             .category_emoji = category.emoji,
                             .filename = file_name,
                             .status = std::move(status),
                             .failed_count = static_cast<std::uint32_t>(run.failed_names.size()),
                         }));
  }
  // Without a saved picture there is nothing to credit, so no credit file is written.
  if (successes == 0) return false;
  // The pictures are what counts: a credit file that cannot be written is let go.
  if (auto wrote = write_gallery_attribution(folder, category.id, category.emoji, credits);
      !wrote) {
    write_gallery_log(services.log,
                      "attribution not written: " + category.id + " (" + wrote.error() + ")");
  }
  return true;
}

}  // namespace

// The checks run from cheap to costly: sign-in, presets and selection come before any folder is
// made or any request sent, so a refusal there leaves the disk as it was.
Result<BootstrapPayload, CommandError> download_and_register_gallery_with(
    AppContext& app, const std::vector<std::string>& category_ids, const std::string& folder_path,
    const GalleryDownloadServices& services) {
  if (!load_backend_user_id(app.credentials)) {
    return std::unexpected(CommandError(kUserNotSignedIn));
  }
  auto presets = parse_gallery_presets();
  if (!presets) return std::unexpected(gallery_presets_error(presets.error()));
  const auto selected = select_gallery_categories(category_ids, presets->categories);
  // Having nothing to download is a success, not an error; the reply is the state as it stands.
  if (selected.empty()) return read_state_payload(app.state);

  // The root is chosen before it is created. Creating the current name first would hide an older
  // gallery folder, as gallery_root uses that one only while the current one is missing.
  const std::string root = gallery_root(folder_path);
  TRY(create_folder(root));
  auto client = make_gallery_http_client(services.local_access);
  if (!client) {
    return std::unexpected(
        CommandError(kGalleryDownloadClientInitFailed).with_param_str("error", client.error()));
  }

  Run run;
  // Two categories give 20, four would give 40 and are capped at 30. An id named twice counts
  // twice.
  run.total = static_cast<std::uint32_t>(
      std::min<std::size_t>(kGalleryImagesPerCategory * selected.size(), kGalleryImagesPerCommand));
  std::uint32_t searches = 0;
  bool any_saved = false;
  bool any_answered = false;
  for (const auto& category : selected) {
    // The smaller of what is left and ten. When three categories save ten each, the fourth finds
    // no budget; when the first saves only five, the fourth still gets a quota of 5.
    const std::uint32_t quota = std::min(run.budget, kGalleryImagesPerCategory);
    // Leaves before the pause and the search, so no time or request is spent on a category that
    // could save nothing.
    if (run.budget == 0) break;
    // Only between searches: the first one starts at once.
    if (searches > 0) services.sleep(kGallerySearchPause);
    ++searches;
    auto search = search_category(*client, category, services);
    // A single answer from any category shows that the service was reached, which decides between
    // the two errors after the loop.
    any_answered = any_answered || search.answered;
    auto& records = search.records;
    if (records.empty()) continue;
    // Shuffled before the cut, so that the twenty kept are drawn from the whole page; the other
    // way round they would always be the page's first twenty.
    shuffle_gallery_results(records, services.random);
    if (records.size() > kGalleryAttemptsPerCategory) records.resize(kGalleryAttemptsPerCategory);
    const std::string folder = gallery_category_folder(root, category);
    // Made only once there are records to try, so a category without results leaves no empty
    // folder. A failure here ends the command before the registration pass.
    TRY(create_folder(folder));
    // The call must stay left of ||. With any_saved first, short-circuiting would skip every
    // download after the first category that saved something.
    any_saved = download_category(app, *client, category, folder, std::move(records), quota, run,
                                  services) ||
                any_saved;
  }
  if (!any_saved) {
    // Offline, every search fails before any answer: that is what to say, not
    // that nothing was found. The causes are in the log.
    if (searches > 0 && !any_answered) {
      return std::unexpected(CommandError(kGallerySearchRequestFailed));
    }
    // Many queries were tried, so "all" stands in place of a single one; each category's own
    // reason is in the log.
    return std::unexpected(CommandError(kGallerySearchNoResults).with_param_str("query", "all"));
  }

  // Goes over the whole selection again, not just the categories saved in this run: one that was
  // skipped or found nothing is still registered if its folder holds pictures from before.
  for (const auto& category : selected) {
    const std::string folder = gallery_category_folder(root, category);
    if (!folder_has_gallery_images(folder)) continue;
    auto registered = add_local_folder_group(app, folder, category.emoji);
    if (!registered) {
      // The first failure ends the pass, and later categories are not tried. The inner error
      // travels as JSON text in the `error` parameter.
      return std::unexpected(
          CommandError(kGalleryCategoryRegisterFailed)
              .with_param_str("error", command_error_to_json(registered.error())));
    }
  }
  // Read after the registrations, so that the reply can show their effect.
  return read_state_payload(app.state);
}

// Supplies the real services and leaves all the work to download_and_register_gallery_with.
// `local_access` is not set here and so keeps its default, Never.
Result<BootstrapPayload, CommandError> download_and_register_gallery(
    AppContext& app, std::vector<std::string> category_ids, std::string folder_path) {
  // GalleryDownloadServices holds only a reference to it, so it has to be declared first and live
  // until the call below returns.
  SystemGalleryRandom random;
  const GalleryDownloadServices services{
      .api_base = std::string(kOpenverseApiBase),
      .sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
      .random = random,
      .log = std::cerr,
  };
  return download_and_register_gallery_with(app, category_ids, native_local_path(folder_path),
                                            services);
}

}  // namespace tovanel
