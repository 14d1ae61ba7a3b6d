/*
 * Gives the installation an id, keeps it in the user's settings and posts a small JSON report
 * until a success reply has been recorded. report_install_info drives this: ensure_identity finds
 * or makes the id, a new one is saved, the report is sent, and a second save records that it was
 * accepted. The settings-writes mutex covers each change together with its save but not the
 * request between them, and it is taken before the state's lock both times. The text helpers build
 * the system name that goes into the report.
 */
#include "settings/install_report.hpp"

#include <sys/utsname.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>

#include <nlohmann/json.hpp>

#include "common/failure_of.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"
#include "common/unicode_space.hpp"
#include "common/uuid.hpp"
#include "core/backend_endpoint.hpp"
#include "core/backend_session.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/user_records.hpp"

namespace tovanel {

namespace {

using namespace std::chrono_literals;

constexpr const char* kSettingsSaveFailed = "SETTINGS_SAVE_FAILED";

std::unexpected<CommandError> fail(const char* code) {
  return std::unexpected(CommandError(code));
}

// The value of KEY=value in os-release form: optional quotes, and inside
// double quotes the escapes \" \\ \$ \`.
std::optional<std::string> os_release_value(std::string_view text, std::string_view key) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The character after the key must be '=', so a search for "NAME" passes over a line such as
    // "NAME_EXTRA=x".
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string_view raw = line.substr(key.size() + 1);
    std::string value;
    // A lone quote character is both front and back of its text; the size check keeps it as a
    // plain value.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
        raw.back() == raw.front()) {
      const char quote = raw.front();
      raw = raw.substr(1, raw.size() - 2);
      for (std::size_t i = 0; i < raw.size(); ++i) {
        // Skipping the backslash makes the push below take the character after it. A backslash in
        // last place has nothing to escape and is kept, as are those inside single quotes.
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value.push_back(raw[i]);
      }
    } else {
      value = std::string(raw);
    }
    // The last assignment wins, as in a shell.
    found = std::move(value);
  }
  return found;
}

// None means the file could not be opened. An empty file gives an empty string, so
// system_os_product_name does not go on to its second path for it.
std::optional<std::string> read_text_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Local time without a zone, such as "2024-03-01 09:05:07": 19 characters, well within the buffer.
std::string local_install_date(const Clock& clock) {
  const std::time_t at = std::chrono::system_clock::to_time_t(clock.now());
  std::tm local{};
  localtime_r(&at, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Copies of what the report needs, usable once the state's lock is let go. `changed` is filled
// only when an id was just made, and tells the caller to save.
struct Identity {
  std::string install_id;
  std::string install_date;
  bool reported = false;
  std::optional<DesktopSettings> changed;
};

// None when no id can be made: the system's random generator failed.
// Call it holding the settings writes.
Result<std::optional<Identity>, CommandError> ensure_identity(AppContext& app) {
  auto state = app.state.bootstrap->lock();
  if (!state) return fail(kStateLockFailed);
  Identity identity;
  // A blank id counts as none. A new id always gets a new date with it, so the two describe the
  // same moment.
  if (!(*state)->settings.install_id || is_blank(*(*state)->settings.install_id)) {
    auto id = random_uuid_v4();
    if (!id) return std::nullopt;
    DesktopSettings& settings = change_settings(**state);
    settings.install_id = std::move(*id);
    settings.install_date = local_install_date(app.clock);
    identity.changed = settings;
  }
  const DesktopSettings& settings = (*state)->settings;
  identity.install_id = *settings.install_id;
  identity.install_date = settings.install_date.value_or("");
  identity.reported = settings.install_reported;
  return identity;
}

}  // namespace

std::string serialize_install_report(const InstallReport& report) {
  // The ordered variant keeps the insertion order; plain nlohmann::json would sort the keys by
  // name.
  nlohmann::ordered_json body;
  body["installId"] = report.install_id;
  body["appVersion"] = report.app_version;
  body["osVersion"] = report.os_version;
  body["platform"] = report.platform;
  body["installDate"] = report.install_date;
  // Bytes that are not valid UTF-8, possible in text read from the system, become replacement
  // characters; the default handler would throw.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string os_product_name(std::optional<std::string_view> os_release,
                            std::optional<std::string_view> kernel_release) {
  std::optional<std::string> name;
  std::optional<std::string> version;
  if (os_release) {
    name = os_release_value(*os_release, "NAME");
    version = os_release_value(*os_release, "VERSION_ID");
  }
  if (name && is_blank(*name)) name.reset();
  if (version && is_blank(*version)) version.reset();
  std::string product = name.value_or("Linux");
  // A version is shown only behind a name: VERSION_ID=12 alone with kernel 6.1.0 gives "Linux
  // (6.1.0)".
  if (name && version) product += " " + *version;
  if (kernel_release && !is_blank(*kernel_release)) {
    product += " (" + std::string(*kernel_release) + ")";
  }
  return product;
}

std::string system_os_product_name() {
  auto os_release = read_text_file("/etc/os-release");
  if (!os_release) os_release = read_text_file("/usr/lib/os-release");
  utsname system{};
  std::optional<std::string> kernel;
  if (uname(&system) == 0) kernel = system.release;
  return os_product_name(os_release, kernel);
}

Result<void, CommandError> report_install_info(AppContext& app) {
  const auto user_id = load_backend_user_id(app.credentials);
  if (!user_id) return fail(kUserNotSignedIn);
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(kAppDataInitFailed);
  // Declared outside the block so that it outlives the writes lock, which must not be held through
  // a request that may last 10 seconds.
  std::optional<Identity> identity;
  {
    // The new id is stored with the settings as they are then, in their turn
    // among the other writers.
    const std::lock_guard writes(*app.state.settings_writes);
    auto ensured = TRY(ensure_identity(app));
    // Without an id there is nothing to report yet; the next call tries again.
    if (!ensured) return {};
    identity = std::move(*ensured);
    // A failed save ends the call before anything is sent; the new id stays in memory.
    if (identity->changed &&
        !save_desktop_settings(app.database, *dirs, *user_id, *identity->changed)) {
      return fail(kSettingsSaveFailed);
    }
  }
  if (identity->reported) return {};

  // The members are filled by position and are all strings, so a swapped pair would still compile.
  const InstallReport report{identity->install_id, TOVANEL_VERSION, system_os_product_name(),
                             "linux", identity->install_date};
  auto client = HttpClient::create({.total_timeout = 10s, .connect_timeout = 10s});
  if (!client) return {};
  const auto token = load_backend_access_token(app.credentials);
  const auto reply = client->post_json(
      backend_base_url(app.env) + "/api/desktop/install-report", serialize_install_report(report),
      token ? std::optional<std::string_view>(*token) : std::nullopt);
  // Not sent or not accepted: pending until the next call.
  if (!reply || !is_success_status(reply->status)) return {};

  // Settings may have changed while the request ran without a lock. The flag is therefore set on
  // the settings held now, and those are saved; saving the earlier copy would undo such changes.
  DesktopSettings accepted;
  const std::lock_guard writes(*app.state.settings_writes);
  {
    auto state = app.state.bootstrap->lock();
    if (!state) return fail(kStateLockFailed);
    change_settings(**state).install_reported = true;
    accepted = (*state)->settings;
  }
  // The state's lock is gone by now, but the writes lock is still held, so no other holder of it
  // can store older settings over these.
  if (!save_desktop_settings(app.database, *dirs, *user_id, accepted)) {
    return fail(kSettingsSaveFailed);
  }
  return {};
}

}  // namespace tovanel
