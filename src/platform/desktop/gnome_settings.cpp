#include "platform/desktop/gnome_settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/pending_file.hpp"
#include "common/unique_fd.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

std::expected<void, std::string> copy_file_into(const fs::path& source, int out) {
  const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return std::unexpected(source.string() + ": " + std::strerror(errno));
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(source.string() + ": " + std::strerror(errno));
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return std::unexpected(std::string("write: ") + std::strerror(errno));
      done += put;
    }
  }
}

std::expected<fs::path, std::string> copy_to_folder(const fs::path& source, const fs::path& folder,
                                                    const std::string& name) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(folder.string() + ": " + error.message());
  auto pending = PendingFile::create(folder, name);
  if (!pending) return std::unexpected(pending.error());
  if (auto copied = copy_file_into(source, pending->fd()); !copied) {
    return std::unexpected(copied.error());
  }
  const fs::path target = folder / name;
  if (auto committed = pending->commit(target); !committed) {
    return std::unexpected(committed.error());
  }
  return target;
}

}  // namespace

bool GnomeBackgroundSetting::available() const {
  return settings_.has_schema(kGnomeBackgroundSchema);
}

std::expected<void, std::string> GnomeBackgroundSetting::show(const fs::path& picture) {
  const auto uri = file_uri(picture);
  if (!uri) return std::unexpected("not an absolute path: " + picture.string());
  return settings_.set_strings(
      kGnomeBackgroundSchema,
      {{"picture-uri", *uri}, {"picture-uri-dark", *uri}, {"picture-options", "spanned"}});
}

std::expected<void, DesktopError> GnomeLockScreen::set_image(const fs::path& image) {
  const auto refused = [](std::string cause) {
    return std::unexpected(DesktopError{std::string(kLockScreenNotSet), std::move(cause)});
  };
  if (!settings_.has_schema(kGnomeScreensaverSchema)) {
    return refused("GSettings schema " + std::string(kGnomeScreensaverSchema) +
                   " is not installed");
  }
  auto copy = copy_to_folder(image, folder_, "lock-screen" + image.extension().string());
  if (!copy) {
    return std::unexpected(DesktopError{std::string(kLockScreenCopyFailed), copy.error()});
  }
  const auto uri = file_uri(fs::absolute(*copy));
  if (!uri) return refused("not an absolute path: " + copy->string());
  if (auto set = settings_.set_strings(kGnomeScreensaverSchema, {{"picture-uri", *uri}}); !set) {
    return refused(set.error());
  }
  return {};
}

}  // namespace tovanel
