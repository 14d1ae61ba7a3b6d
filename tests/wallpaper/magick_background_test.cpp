// The background from an outside `magick`: a fake one on PATH records its
// arguments and succeeds, fails, writes the wrong size or hangs.
#include "wallpaper/magick_background.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The remainder keeps each sample within a byte while neighbours differ: index 35 gives 245 and
// index 36 gives 1.
DecodedImage gradient_photo(std::uint32_t width, std::uint32_t height) {
  return testing::image_of(PixelLayout::Rgb8, width, height, [](const testing::SamplePlace& place) {
    return (place.index * 7) % 251;
  });
}

// A file that cannot be opened gives no lines, so a tool that never ran fails the comparison
// instead of the read.
std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A fake tool in <root>/bin, the photo in <root>, TMPDIR at <root>/tmp.
class FakeMagick {
 public:
  FakeMagick() {
    fs::create_directories(bin());
    fs::create_directories(tmp());
    env.set("PATH", "/usr/bin:" + bin().native() + ":/bin");
    // Keeps the work folders inside the test's own root, where work_folders_left can see what
    // remains.
    env.set("TMPDIR", tmp().native());
    // A JPEG whose name says PNG, with the characters ImageMagick's file
    // syntax would read.
    photo = root.path() / "@photo[1].png";
    testing::write_file(photo, testing::encode_image(testing::gradient_pixels(40, 30, 3),
                                                     testing::FixtureFormat::Jpeg));
  }

  fs::path bin() const { return root.path() / "bin"; }
  fs::path tmp() const { return root.path() / "tmp"; }
  fs::path file(const std::string& name) const { return root.path() / name; }

  // Records its arguments, its TMPDIR's mode and the photo it was handed,
  // then runs `action`.
  void install(const std::string& action, const fs::path& folder) const {
    // The script calls its helpers by absolute path, so it does not depend on PATH. "${1#*:}"
    // strips the coder prefix from the first argument to get the file's path. The action comes
    // last, so the records exist even when it fails, and its exit status becomes the script's.
    fs::create_directories(folder);
    const fs::path script = folder / "magick";
    testing::write_file(script,
                        "#!/bin/sh\n"
                        "printf '%s\\n' \"$@\" > '" +
                            file("args").native() +
                            "'\n"
                            "/usr/bin/stat -c %a \"$TMPDIR\" > '" +
                            file("mode").native() +
                            "'\n"
                            "/bin/cat \"${1#*:}\" > '" +
                            file("input").native() + "'\n" + action + "\n");
    ::chmod(script.c_str(), 0755);
  }
  void install(const std::string& action) const { install(action, bin()); }

  // Writes a white PNG now and returns the shell command that will copy it to the tool's eighth
  // argument, the output, without its "png:" prefix. The size is part of the file name, so
  // different sizes do not overwrite each other.
  std::string copy_png(std::uint32_t width, std::uint32_t height) const {
    const fs::path png = file("made-" + std::to_string(width) + "x" + std::to_string(height));
    testing::write_solid_png(png, static_cast<int>(width), static_cast<int>(height),
                             {255, 255, 255});
    return "/bin/cp '" + png.native() + "' \"${8#png:}\"";
  }

  // Anything at all in the temporary folder counts, whatever its name.
  bool work_folders_left() const { return !fs::is_empty(tmp()); }

  testing::TempDir root;
  MapEnvironment env;
  fs::path photo;
};

TEST(MagickBackground, HandsTheToolOnlyNamesOfItsOwnAndTintsItsOutput) {
  FakeMagick fake;
  fake.install(fake.copy_png(2560, 1440));
  const auto made = run_magick_resize_blur(fake.env, fake.photo, 2560, 1440, 28);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->width, 2560u);
  EXPECT_EQ(made->height, 1440u);
  ASSERT_EQ(made->layout, PixelLayout::Rgba8);
  const auto* p = reinterpret_cast<const std::uint8_t*>(made->pixels.data());
  // The tool wrote pure white, so these values show that the tint is applied after its output is
  // loaded.
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{162, 162, 164, 255}));

  const auto args = lines_of(fake.file("args"));
  ASSERT_EQ(args.size(), 8u);
  // The group captures the work folder, so the input's and the output's can be compared further
  // down.
  const std::string folder = "(" + fake.tmp().native() + "/tovanel_magick_[A-Za-z0-9]{6})";
  // The fixed 4 and the 8, 9, a or b mark a random, version 4 UUID.
  const std::string uuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
  std::smatch input;
  std::smatch output;
  // The photo's own name, with its "@", brackets and wrong extension, never reaches the tool. It
  // sees a plain "source", with the coder spelled out as JPEG from the content.
  EXPECT_TRUE(std::regex_match(args[0], input, std::regex("jpeg:" + folder + "/source")))
      << args[0];
  // The "!" makes ImageMagick take the exact size and ignore the proportions. In "0x28" the radius
  // 0 lets it choose one to suit the sigma of 28. Blurring at 960x540 and enlarging afterwards is
  // part of the expected result, so the order matters.
  EXPECT_EQ(
      std::vector<std::string>(args.begin() + 1, args.begin() + 7),
      (std::vector<std::string>{"-resize", "960x540!", "-blur", "0x28", "-resize", "2560x1440!"}));
  EXPECT_TRUE(std::regex_match(args[7], output,
                               std::regex("png:" + folder + "/tovanel_bg_" + uuid + "\\.png")))
      << args[7];
  EXPECT_EQ(input[1].str(), output[1].str());
  // The tool's TMPDIR is open to its owner only.
  EXPECT_EQ(lines_of(fake.file("mode")), std::vector<std::string>{"700"});
  EXPECT_EQ(testing::read_file(fake.file("input")), testing::read_file(fake.photo));
  EXPECT_FALSE(fake.work_folders_left());
}

TEST(MagickBackground, CodersComeFromTheSignature) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    // Empty means that the photo must be refused and no argument made.
    std::optional<std::string> coder;
  };
  const auto bytes = [](testing::FixtureFormat format) {
    return testing::encode_image(testing::gradient_pixels(4, 3, 3), format);
  };
  // The names contradict the bytes on purpose: a.jpg holds a PNG and must give "png". HEIC is the
  // exception and goes by the extension in either case, as "anything" has no signature to read.
  const Case cases[] = {
      {"a.jpg", bytes(testing::FixtureFormat::Png), "png"},
      {"a.png", bytes(testing::FixtureFormat::Webp), "webp"},
      {"a", bytes(testing::FixtureFormat::Gif), "gif"},
      {"a.gif", bytes(testing::FixtureFormat::Tiff), "tiff"},
      {"b.jpg", bytes(testing::FixtureFormat::Bmp), "bmp"},
      {"b.png", bytes(testing::FixtureFormat::Ico), "ico"},
      {"b.tif", bytes(testing::FixtureFormat::Jpeg), "jpeg"},
      {"c.HEIC", "anything", "heic"},
      {"c.heif", "anything", "heic"},
      {"d.jpg", "push graphic-context\n", std::nullopt},  // a drawing, not a photo
      {"d.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", std::nullopt},
  };
  for (const Case& c : cases) {
    const fs::path path = dir.path() / c.name;
    testing::write_file(path, c.bytes);
    const auto argument = magick_input_argument(path, "/w/source");
    if (c.coder) {
      EXPECT_EQ(argument, *c.coder + ":/w/source") << c.name;
    } else {
      EXPECT_FALSE(argument) << c.name;
    }
  }
}

// Each of these errors makes the renderers use the in-process background.
TEST(MagickBackground, EveryFailureIsAnErrorAndLeavesNoWorkFolder) {
  const std::uint32_t w = 64;
  const std::uint32_t h = 36;
  struct Case {
    const char* what;
    // Runs against a fresh fake, so a case that installs nothing really has no tool.
    std::function<void(const FakeMagick&)> set_up;
    std::string message;
  };
  const std::string missing = "magick를 찾을 수 없음 — ImageMagick 설치 필요";
  const std::string unreadable = "magick 출력 파일 로드 실패";
  // The first two cases write a correct PNG before ending badly, so the exit status alone must
  // reject it. The wrong size is one column too wide, 65x36. "Not a PNG" hands the JPEG input back
  // as output. A folder or a file without execute permission is passed over in the search, which
  // gives the same message as no tool at all.
  const Case cases[] = {
      {"exit 1", [&](const FakeMagick& f) { f.install(f.copy_png(w, h) + "\nexit 1"); },
       "magick 렌더링 실패: exit Some(1)"},
      {"killed", [&](const FakeMagick& f) { f.install(f.copy_png(w, h) + "\nkill -9 $$"); },
       "magick 렌더링 실패: exit None"},
      {"the wrong size", [&](const FakeMagick& f) { f.install(f.copy_png(w + 1, h)); },
       "magick 출력 크기 불일치"},
      {"no output", [](const FakeMagick& f) { f.install("exit 0"); }, unreadable},
      {"not a PNG", [](const FakeMagick& f) { f.install("/bin/cp \"${1#*:}\" \"${8#png:}\""); },
       unreadable},
      {"a folder named magick",
       [](const FakeMagick& f) { fs::create_directories(f.bin() / "magick"); }, missing},
      {"not executable",
       [&](const FakeMagick& f) {
         // The mode has to be changed after install, which makes the script executable.
         f.install(f.copy_png(w, h));
         ::chmod((f.bin() / "magick").c_str(), 0644);
       },
       missing},
      {"none on PATH", [](const FakeMagick&) {}, missing},
  };
  for (const Case& c : cases) {
    FakeMagick fake;
    c.set_up(fake);
    const auto made = run_magick_resize_blur(fake.env, fake.photo, w, h, 22);
    ASSERT_FALSE(made) << c.what;
    EXPECT_EQ(made.error().message, c.message) << c.what;
    EXPECT_FALSE(fake.work_folders_left()) << c.what;
  }

  // Through the renderers' tool: a working one makes the background.
  FakeMagick working;
  working.install(working.copy_png(w, h));
  // The photo in memory is a gradient while the tool paints white. The 162 checked below is tinted
  // white, which a blur of the gradient, averaging about 125 before the tint, would not reach.
  const DecodedImage made = render_background(gradient_photo(80, 60), working.photo, w, h,
                                              magick_background_tool(working.env, {}));
  ASSERT_EQ(made.width, w);
  ASSERT_EQ(made.height, h);
  EXPECT_EQ(std::to_integer<int>(made.pixels[0]), 162);
  EXPECT_FALSE(working.work_folders_left());
}

TEST(MagickBackground, AHangingToolIsKilledAtTheTimeLimit) {
  FakeMagick fake;
  // The tool names itself before it hangs; a limit that came first (a loaded
  // machine) is tried again twice as long, since the check needs the name.
  fake.install("echo $$ > '" + fake.file("pid").native() + ".new'\n/bin/mv '" +
               fake.file("pid").native() + ".new' '" + fake.file("pid").native() +
               "'\nexec /bin/sleep 600");
  // Zero means that the tool has not named itself yet. A missing file leaves it unchanged, so the
  // loop goes on.
  pid_t pid = 0;
  // The name is written to a second file and then moved, so it is never read half done, and exec
  // lets sleep keep that process number. Doubling from 300 ms, the last limit within 120 s is 76.8
  // s.
  for (auto limit = 300ms; limit <= 120s && pid == 0; limit *= 2) {
    const auto made = run_magick_resize_blur(fake.env, fake.photo, 64, 36, 22, limit);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, "magick 실행 실패");
    std::ifstream(fake.file("pid")) >> pid;
  }
  // Must stop the test here: kill with process 0 addresses the test's own process group and would
  // succeed.
  ASSERT_GT(pid, 0);
  // Signal 0 sends nothing and only asks whether the process exists. One that had ended without
  // being waited for would still be found.
  EXPECT_NE(::kill(pid, 0), 0);  // ended and reaped
  EXPECT_FALSE(fake.work_folders_left());
}

TEST(MagickBackground, ExitCodesAndARelativePathEntry) {
  FakeMagick fake;
  fake.install("exit 1");
  const auto failed = run_magick_resize_blur(fake.env, fake.photo, 64, 36, 22);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "magick 렌더링 실패: exit Some(1)");

  // The same working tool, named only by a relative entry: never run.
  FakeMagick relative;
  relative.install(relative.copy_png(64, 36));
  // Both entries would lead to the working tool from the folder entered below, so only the rule
  // against relative entries can keep it from being found.
  relative.env.set("PATH", "bin:./bin");
  const auto back = fs::current_path();
  fs::current_path(relative.root.path());
  const auto made = run_magick_resize_blur(relative.env, relative.photo, 64, 36, 22);
  // Restored before the assertions, since an early return would leave later tests in the wrong
  // folder.
  fs::current_path(back);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, "magick를 찾을 수 없음 — ImageMagick 설치 필요");
  // The script records its arguments first, so a missing record proves that it never started.
  EXPECT_FALSE(fs::exists(relative.file("args")));
}

}  // namespace
}  // namespace tovanel
