/*
 * Checks how a picture the webview cannot draw turns into a PNG in the viewer_preview folder,
 * named by a digest of the source's path text and modification second. Some tests send
 * viewer_display_src through the dispatcher and read the JSON reply. Others call
 * make_viewer_preview directly, which lets them pass their own decoder to count decodes, force a
 * failed write or hold two threads at one point. Where a test depends on the name, set_mtime fixes
 * the second first.
 */
#include "viewer/display_copy.hpp"
#include "common/result.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <latch>
#include <thread>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/app_with_data.hpp"
#include "fakes/reply_log.hpp"
#include "imaging/image_decoding.hpp"
#include "support/image_fixtures.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::AppWithData;
using testing::FixtureFormat;
using testing::ReplyLog;

// The literals pin the digest itself: 16 hex digits and ".png". A change to what is hashed fails
// here, and copies already on disk would no longer be found under their names.
TEST(DisplayCopyName, IsAKnownDigestOfThePathTextAndSecond) {
  EXPECT_EQ(display_copy_name("/home/user/scan.tif", 1'700'000'000), "cda459e738e98f4b.png");
  EXPECT_EQ(display_copy_name("/home/user/scan.tif", 0), "92ee4b95e1be73a3.png");
}

TEST(DisplayCopyName, OnlySevenFormatsAreDrawnByTheWebview) {
  // Only the file name's last extension counts, with ASCII case ignored, so "/x.tif/a.jpg" passes
  // in spite of its folder.
  for (const char* drawn :
       {"a.jpg", "A.JPG", "a.jpeg", "a.Png", "a.webp", "a.bmp", "a.gif", "a.ico", "/x.tif/a.jpg"}) {
    EXPECT_TRUE(webview_draws_itself(drawn)) << drawn;
  }
  // A leading dot starts a name, not an extension, so ".jpg" has none; "a.jpg." ends in an empty
  // one. "a.jfif" gets a copy although such files hold JPEG data.
  for (const char* copied : {"a.tif", "a.TIFF", "a.heic", "a.heif", "a.jfif", "a", ".jpg", "a.jpg.",
                             "a.jpg.txt", "/x.jpg/a"}) {
    EXPECT_FALSE(webview_draws_itself(copied)) << copied;
  }
}

struct DisplayCopies : ::testing::Test {
  AppWithData fixture;
  // Built from fixture.context(), so it has to stay declared after fixture: members are
  // constructed in order and destroyed in reverse.
  Dispatcher dispatcher{fixture.context(), command_table()};
  std::atomic<int> decodes{0};
  ImageDecoder counting = [this](const fs::path& path) {
    ++decodes;
    return decode_image_file(path);
  };

  fs::path copies() { return fixture.data_root() / "users" / "viewer_preview"; }
  // Every entry of the copy folder, temporary files included.
  std::vector<std::string> copy_folder() {
    std::vector<std::string> names;
    // With an error code, a missing folder gives an empty list instead of an exception. An empty
    // result alone therefore does not prove that the folder exists.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(copies(), error)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Writes a 5 by 3 RGB gradient and returns the path as text, the same text that goes into the
  // copy's name.
  std::string picture(const fs::path& path, FixtureFormat format, int bits = 8) {
    testing::write_file(path,
                        testing::encode_image(testing::gradient_pixels(5, 3, 3, bits), format));
    return path.string();
  }
  void set_mtime(const std::string& path, std::int64_t seconds) {
    // Access and modification time both get whole seconds, with zero nanoseconds.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  ReplyLog::Reply display_src(const std::string& path) {
    ReplyLog log;
    dispatcher.handle(CommandCall{"viewer_display_src", json{{"path", path}}, "viewer"},
                      log.responder());
    const auto replies = log.wait_for(1);
    // An ASSERT cannot be used in a function that returns a value, so a missing reply is recorded
    // here and an empty one returned.
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? ReplyLog::Reply{} : replies.front();
  }
};

TEST_F(DisplayCopies, FormatsTheWebviewDrawsComeBackUnopened) {
  // Neither is a picture: they are not even read.
  for (const char* name : {"PHOTO.JPG", "photo.webp"}) {
    const fs::path path = fixture.home.path() / name;
    testing::write_file(path, "not a picture");
    const auto reply = display_src(path.string());
    ASSERT_TRUE(reply.resolved) << reply.text;
    EXPECT_EQ(json::parse(reply.text), path.string());
  }
  // Not even the data root was created, so the path came back before any copy folder was prepared.
  EXPECT_FALSE(fs::exists(fixture.data_root()));
}

TEST_F(DisplayCopies, ASixteenBitTiffBecomesASixteenBitPngOfTheSameSize) {
  const std::string tiff = picture(fixture.home.path() / "scan.tif", FixtureFormat::Tiff, 16);
  // Fixes the second so that the expected name can be computed below.
  set_mtime(tiff, 1'700'000'000);
  const auto reply = display_src(tiff);
  ASSERT_TRUE(reply.resolved) << reply.text;
  const fs::path copy = json::parse(reply.text).get<std::string>();
  EXPECT_EQ(copy, copies() / display_copy_name(tiff, 1'700'000'000));
  EXPECT_EQ(copy_folder(), std::vector<std::string>{copy.filename().string()});

  const std::string png = testing::read_file(copy);
  // A PNG has 8 signature bytes, then the header chunk's length and type (8) and width and height
  // (8), which puts bit depth at byte 24 and colour type at 25.
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(static_cast<int>(png[24]), 16) << "bit depth";
  EXPECT_EQ(static_cast<int>(png[25]), 2) << "colour type RGB";
  const auto source = decode_image_file(tiff);
  const auto shown = decode_image_file(copy);
  ASSERT_TRUE(source && shown);
  EXPECT_EQ(shown->layout, PixelLayout::Rgb16);
  EXPECT_EQ(shown->width, 5u);
  EXPECT_EQ(shown->height, 3u);
  // Equal samples show that nothing was rounded to 8 bits on the way.
  EXPECT_TRUE(shown->pixels == source->pixels);
}

TEST_F(DisplayCopies, TheSameFileAndSecondDecodesOnceANewSecondMakesANewCopy) {
  const std::string tiff = picture(fixture.home.path() / "scan.tif", FixtureFormat::Tiff);
  set_mtime(tiff, 1'600'000'000);
  const auto first = make_viewer_preview(fixture.context(), tiff, counting);
  ASSERT_TRUE(first) << first.error();
  const auto again = make_viewer_preview(fixture.context(), tiff, counting);
  ASSERT_TRUE(again) << again.error();
  // The second call finds the copy by name and never reaches the decoder, so the count stays at 1.
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(decodes, 1);

  // One second is the smallest step the name can see.
  set_mtime(tiff, 1'600'000'001);
  const auto edited = make_viewer_preview(fixture.context(), tiff, counting);
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_NE(*edited, *first);
  EXPECT_EQ(decodes, 2);
  EXPECT_TRUE(fs::exists(*first)) << "the old copy stays";
  EXPECT_EQ(copy_folder().size(), 2u);
}

TEST_F(DisplayCopies, OneFileReachedInTwoLetterCasesGetsTwoCopies) {
  // A case-sensitive file system reaches one file in two cases through a link.
  fs::create_directories(fixture.home.path() / "scans");
  // The link is not resolved before hashing. Both requests see the same file and second, so only
  // the path text can make the names differ.
  fs::create_directory_symlink(fixture.home.path() / "scans", fixture.home.path() / "SCANS");
  picture(fixture.home.path() / "scans" / "page.tif", FixtureFormat::Tiff);
  const auto lower = display_src((fixture.home.path() / "scans" / "page.tif").string());
  const auto upper = display_src((fixture.home.path() / "SCANS" / "page.tif").string());
  ASSERT_TRUE(lower.resolved && upper.resolved) << lower.text << upper.text;
  EXPECT_NE(lower.text, upper.text);
  EXPECT_EQ(copy_folder().size(), 2u);
}

// No extension means the webview is not trusted to draw it, and the decoder recognises the JPEG
// from its bytes.
TEST_F(DisplayCopies, AFileWithoutExtensionIsCopiedByItsContent) {
  const std::string photo = picture(fixture.home.path() / "photo", FixtureFormat::Jpeg);
  const auto reply = display_src(photo);
  ASSERT_TRUE(reply.resolved) << reply.text;
  const auto shown = decode_image_file(json::parse(reply.text).get<std::string>());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 5u);
}

TEST_F(DisplayCopies, ATextFileNamedTifFailsWithTheDecodersMessageAndLeavesNoFile) {
  const fs::path fake = fixture.home.path() / "fake.tif";
  testing::write_file(fake, "just some text");
  // Decoding directly first supplies the exact message the reply must carry.
  const auto decoded = decode_image_file(fake);
  ASSERT_FALSE(decoded);
  const auto reply = display_src(fake.string());
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(json::parse(reply.text), json({{"code", "VIEWER_EXPORT_FAILED"},
                                           {"params", {{"error", decoded.error().message}}}}));
  EXPECT_NE(decoded.error().message.find(fake.string()), std::string::npos);
  // The folder is made even though decoding fails, so the empty list below really means no
  // leftovers.
  EXPECT_TRUE(fs::is_directory(copies()));
  EXPECT_TRUE(copy_folder().empty());
}

TEST_F(DisplayCopies, AFailedWriteRemovesItsTemporaryFile) {
  const std::string tiff = picture(fixture.home.path() / "scan.tif", FixtureFormat::Tiff);
  // Floating-point samples have no PNG form.
  const ImageDecoder floats = [](const fs::path&) -> Result<DecodedImage, DecodeError> {
    return testing::filled_image(PixelLayout::Rgb32F, 2, 1, 0);
  };
  const auto made = make_viewer_preview(fixture.context(), tiff, floats);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "PNG cannot hold floating-point samples");
  EXPECT_TRUE(copy_folder().empty());
}

TEST_F(DisplayCopies, TwoRequestsConvertingAtOnceBothReturnTheWholeCopy) {
  const std::string tiff = picture(fixture.home.path() / "scan.tif", FixtureFormat::Tiff);
  // Both have found no copy before either writes one.
  std::latch both_decoding(2);
  const ImageDecoder meeting = [&](const fs::path& path) {
    // Neither thread goes on until both are here. If requests were serialised, or one reused the
    // other's copy, the second arrival would never come and the test would hang.
    both_decoding.arrive_and_wait();
    return decode_image_file(path);
  };
  Result<std::string, std::string> results[2];
  {
    // Each thread writes its own array element, and the jthreads join at the end of this block,
    // before the results are read.
    std::jthread a([&] { results[0] = make_viewer_preview(fixture.context(), tiff, meeting); });
    std::jthread b([&] { results[1] = make_viewer_preview(fixture.context(), tiff, meeting); });
  }
  ASSERT_TRUE(results[0] && results[1]);
  EXPECT_EQ(*results[0], *results[1]);
  // Both wrote to the same name, so one file remains and no temporary one.
  EXPECT_EQ(copy_folder(), std::vector<std::string>{fs::path(*results[0]).filename().string()});
  const auto shown = decode_image_file(*results[0]);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 5u);
}

TEST_F(DisplayCopies, AnUnusableCopyFolderIsTheFileSystemsMessage) {
  const std::string tiff = picture(fixture.home.path() / "scan.tif", FixtureFormat::Tiff);
  // Only the parent is created, leaving the folder's own name free for the plain file that blocks
  // it.
  fs::create_directories(copies().parent_path());
  testing::write_file(copies(), "a file where the folder goes");
  const auto reply = display_src(tiff);
  EXPECT_FALSE(reply.resolved);
  const auto error = json::parse(reply.text);
  EXPECT_EQ(error["code"], "VIEWER_EXPORT_FAILED");
  // rfind with position 0 is a prefix test: the message must start with the folder's path, while
  // the system's wording after it is left open.
  EXPECT_EQ(error["params"]["error"].get<std::string>().rfind(copies().string() + ": ", 0), 0u)
      << reply.text;
}

}  // namespace
}  // namespace tovanel
