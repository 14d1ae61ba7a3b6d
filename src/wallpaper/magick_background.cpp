/*
 * Runs the external magick program to make a resized, blurred copy of a photo and returns it as
 * tinted RGBA pixels. run_magick_resize_blur finds the program, links the photo into a private
 * folder, runs the command under a time limit, then checks and decodes the PNG it wrote. The
 * folder object removes its directory when the function returns, so the output has to be decoded
 * before that. Each failing step returns a DecodeError, and magick_background_tool wraps the whole
 * as a callable.
 */
#include "wallpaper/magick_background.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "common/process_run.hpp"
#include "common/remove_tree.hpp"
#include "common/unique_fd.hpp"
#include "common/uuid.hpp"
#include "imaging/general_decoder.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/pixel_conversion.hpp"
#include "wallpaper/background_tint.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

std::unexpected<DecodeError> failure(std::string message,
                                     std::optional<std::string> cause = std::nullopt) {
  return std::unexpected(DecodeError{std::move(message), std::move(cause)});
}

const char* coder_name(GeneralImageFormat format) {
  switch (format) {
    case GeneralImageFormat::Jpeg:
      return "jpeg";
    case GeneralImageFormat::Png:
      return "png";
    case GeneralImageFormat::Webp:
      return "webp";
    case GeneralImageFormat::Gif:
      return "gif";
    case GeneralImageFormat::Bmp:
      return "bmp";
    case GeneralImageFormat::Tiff:
      return "tiff";
    case GeneralImageFormat::Ico:
      return "ico";
  }
  // Reached for an enum value outside the list; the switch has no default.
  return "";
}

// Judges the format by the first 16 bytes, not by the file name. Gives nothing when the file can't
// be opened; a shorter file is judged by the bytes it has.
std::optional<GeneralImageFormat> signature_of(const fs::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::array<std::byte, 16> head{};
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd.get(), head.data() + got, head.size() - got);
    // A read cut short by a signal is repeated; end of file or another error ends the loop with
    // what was read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return general_format_from_signature(std::span(head).first(got));
}

// A fresh 0700 folder, removed with everything in it; one that stays (with a
// blurred copy of the photo) goes to the log.
class PrivateFolder {
 public:
  static Result<PrivateFolder, std::string> create(const fs::path& parent, const FailureLog& log) {
    std::string pattern = (parent / "tovanel_magick_XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return std::unexpected(std::string(std::strerror(errno)));
    }
    return PrivateFolder(fs::path(pattern), log);
  }
  // Empties the other path, so the moved-from object's destructor does not delete the folder that
  // the new owner still uses.
  PrivateFolder(PrivateFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), log_(other.log_) {}
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() {
    if (!path_.empty()) log_if_failed(log_, "magick's folder not removed", remove_tree(path_));
  }
  const fs::path& path() const { return path_; }

 private:
  PrivateFolder(fs::path path, const FailureLog& log) : path_(std::move(path)), log_(log) {}
  fs::path path_;
  // Held by reference: the log must outlive the folder, because the destructor writes to it.
  const FailureLog& log_;
};

fs::path temporary_root(const Environment& env) {
  // An unset, empty or relative TMPDIR falls back to /tmp.
  if (const auto tmp = env.get("TMPDIR"); tmp && !tmp->empty() && tmp->front() == '/') {
    return fs::path(*tmp);
  }
  return fs::path("/tmp");
}

std::string exit_text(const ProcessResult& ended) {
  if (ended.exit_code) return "Some(" + std::to_string(*ended.exit_code) + ")";
  return "None";
}

}  // namespace

Result<std::string, std::string> magick_input_argument(const fs::path& source,
                                                       const fs::path& name) {
  const auto extension = image_file_extension(source);
  // The extension decides here, without a look at the signature.
  if (extension == "heic" || extension == "heif") return "heic:" + name.native();
  const auto format = signature_of(source);
  if (!format) return std::unexpected(std::string("the source's format is not one of ours"));
  return std::string(coder_name(*format)) + ":" + name.native();
}

Result<DecodedImage, DecodeError> run_magick_resize_blur(
    const Environment& env, const fs::path& source, std::uint32_t width, std::uint32_t height,
    std::uint32_t sigma, std::chrono::milliseconds time_limit, const FailureLog& log) {
  const std::string path_value = env.get("PATH").value_or("");
  const auto tool = find_program_on_path("magick", path_value);
  if (!tool) return failure("magick를 찾을 수 없음 — ImageMagick 설치 필요");

  std::error_code error;
  // The link's target must be absolute, since a relative one would be resolved from the private
  // folder, not from the working directory.
  const fs::path original = fs::absolute(source, error);
  if (error) return failure("invalid source path", error.message());
  auto folder = PrivateFolder::create(temporary_root(env), log);
  if (!folder) return failure("invalid tmp path", folder.error());
  // The tool sees only names of ours, so nothing of the photo's own path
  // (brackets, a leading "@") is read as an option of its file syntax.
  const fs::path link = folder->path() / "source";
  fs::create_symlink(original, link, error);
  if (error) return failure("invalid source path", error.message());
  auto input = magick_input_argument(original, link);
  if (!input) return failure("invalid source path", input.error());
  const auto id = random_uuid_v4();
  if (!id) return failure("invalid tmp path", id.error());
  const fs::path output = folder->path() / ("tovanel_bg_" + *id + ".png");

  ProcessRequest request;
  request.program = *tool;
  // The "!" forces the exact size and ignores the aspect ratio. The blur works on the small
  // 960x540 picture, so sigma counts in its pixels: for a 3840x2160 result, sigma 8 spreads like
  // 32 after the fourfold stretch. The small size also keeps the blur cheap.
  request.arguments = {*input,
                       "-resize",
                       "960x540!",
                       "-blur",
                       "0x" + std::to_string(sigma),
                       "-resize",
                       std::to_string(width) + "x" + std::to_string(height) + "!",
                       "png:" + output.native()};
  // TMPDIR points into the private folder, so temporary files the tool puts there are removed
  // together with it.
  request.environment = {"PATH=" + path_value, "TMPDIR=" + folder->path().native()};
  request.timeout = time_limit;
  const auto ended = run_process(request);
  if (!ended) return failure("magick 실행 실패", ended.error().message);
  // An empty exit_code also differs from 0, so a run without an exit code fails here too and is
  // reported as "None".
  if (ended->exit_code != 0) return failure("magick 렌더링 실패: exit " + exit_text(*ended));

  // An exit code of 0 alone is not taken as proof of a picture; a missing, unreadable or
  // differently typed output stops here, before the decoder.
  if (signature_of(output) != GeneralImageFormat::Png) {
    return failure("magick 출력 파일 로드 실패", "no PNG file was written");
  }
  auto loaded = decode_general_image(output, GeneralImageFormat::Png);
  if (!loaded) return failure("magick 출력 파일 로드 실패", loaded.error().message);
  if (loaded->width != width || loaded->height != height) {
    return failure("magick 출력 크기 불일치",
                   std::to_string(loaded->width) + "x" + std::to_string(loaded->height));
  }
  DecodedImage background = to_rgba8(*loaded);
  apply_background_tint(background);
  return background;
}

BackgroundTool magick_background_tool(const Environment& env, FailureLog log,
                                      std::chrono::milliseconds time_limit) {
  // The environment is captured by reference and must outlive the returned tool; the log is moved
  // in and belongs to it.
  return [&env, log = std::move(log), time_limit](const fs::path& source, std::uint32_t width,
                                                  std::uint32_t height, std::uint32_t sigma) {
    return run_magick_resize_blur(env, source, width, height, sigma, time_limit, log);
  };
}

}  // namespace tovanel
