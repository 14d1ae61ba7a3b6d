// The export commands as the viewer page reaches them through the dispatcher,
// with the recording shell answering the save dialogs.
#include "export/export_commands.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vips/vips.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "common/local_path_text.hpp"
#include "common/offered_file_name.hpp"
#include "export/export_format.hpp"
#include "export/icon_export.hpp"
#include "export/image_export.hpp"
#include "export/pdf_export.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/test_app.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/image_encoders.hpp"
#include "imaging/pixel_conversion.hpp"
#include "imaging/png_encoder.hpp"
#include "imaging/scaled_decode.hpp"
#include "support/heap_peak.hpp"
#include "support/image_fixtures.hpp"
#include "support/pdf_page.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ReplyLog;

// --- pictures made at test time ---

DecodedImage make_image(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                        std::uint32_t seed = 1) {
  // The callback holds the state by reference and steps a linear congruential generator once per
  // call, so the same layout, size and seed give the same samples again. Only the top eight bits
  // are returned, because the low bits of such a generator repeat after short periods.
  std::uint32_t state = seed;
  return testing::image_of(layout, width, height, [&](const testing::SamplePlace&) {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  });
}

// Every pixel's alpha set to `alpha`.
DecodedImage with_alpha(DecodedImage image, std::uint8_t alpha) {
  // Starts at byte 3 and steps by four, so the picture has to be in an 8-bit layout with alpha
  // last. With two bytes a sample the same loop would hit other samples. The picture comes in by
  // value, which leaves the caller's own untouched.
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = std::byte{alpha};
  return image;
}

// Left half black, right half white.
DecodedImage two_colours(std::uint32_t side) {
  // An odd side puts the middle column on the white half, since side / 2 rounds down. A side of 16
  // makes x 0 to 7 black and 8 to 15 white.
  return testing::image_of(PixelLayout::Rgb8, side, side,
                           [&](const testing::SamplePlace& p) { return p.x < side / 2 ? 0 : 255; });
}

// A `side` x `side` picture of exactly `colours` distinct colours (up to 256).
DecodedImage palette_image(std::uint32_t side, std::uint32_t colours) {
  // Colour numbers run in turn over the pixels, so the picture needs at least `colours` pixels to
  // show them all. A side of 16 with 256 colours fits exactly.
  return testing::image_of(PixelLayout::Rgb8, side, side, [&](const testing::SamplePlace& p) {
    // The index counts samples, three to a pixel, so dividing by 3 gives the pixel's number:
    // sample 7 belongs to pixel 2, which gets colour 2.
    const auto k = static_cast<std::uint32_t>(p.index / 3 % colours);
    // The last channel is k itself, which keeps the colours distinct whatever the two products
    // wrap to. For k = 2 this is 74, 182, 2.
    const std::uint32_t rgb[] = {k * 37 % 256, k * 91 % 256, k};
    return rgb[p.channel];
  });
}

// One value throughout, for tests that need a large picture but do not look at its contents.
DecodedImage flat_image(PixelLayout layout, std::uint32_t width, std::uint32_t height) {
  return testing::filled_image(layout, width, height, 0x40);
}

// --- reading what was written ---

std::uint32_t u16le(const std::string& b, std::size_t at) {
  // The casts come before the widening because plain char may be signed: a byte 0xF0 would
  // otherwise turn negative and set the upper bits of the result. The caller has to make sure that
  // at + 1 lies inside the string.
  return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8);
}
// Joins two 16-bit halves, low half first, so the bytes 28 00 00 00 read as 40. u16le already
// returns 32 bits, which lets the upper half be shifted without loss.
std::uint32_t u32le(const std::string& b, std::size_t at) {
  return u16le(b, at) | (u16le(b, at + 2) << 16);
}
// JPEG stores its lengths high byte first: 00 43 is 67.
std::uint32_t u16be(const std::string& b, std::size_t at) {
  return (static_cast<std::uint8_t>(b[at]) << 8) | static_cast<std::uint8_t>(b[at + 1]);
}

// What a JPEG's header segments say about how it was encoded, gathered by jpeg_facts without
// decoding any pixels.
struct JpegFacts {
  // One table of 64 entries each, in the order the file stores them; entry 0 is the one for the
  // block's average.
  std::vector<std::vector<int>> quant_tables;
  // 0 is baseline, and also what remains when no frame header was found. Checking `sampling` as
  // well tells the two apart, because it stays empty in that case.
  int start_of_frame = 0;     // the SOFn marker's n
  std::vector<int> sampling;  // H << 4 | V of each component
};

// Walks the marker segments from the start of the file up to the scan and collects the
// quantization tables and the frame header. A byte other than 0xFF where a marker should be ends
// the walk, with whatever was found so far.
JpegFacts jpeg_facts(const std::string& jpeg) {
  JpegFacts facts;
  // The two-byte start-of-image marker has no length field, so the first real segment begins
  // behind it.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<std::uint8_t>(jpeg[at]) == 0xFF) {
    const int marker = static_cast<std::uint8_t>(jpeg[at + 1]);
    // The length counts its own two bytes but not the marker's two, hence the at + 2 + length that
    // gives the end of the segment below.
    const std::size_t length = u16be(jpeg, at + 2);
    const std::size_t body = at + 4;
    if (marker == 0xDB) {
      // One segment may hold several tables back to back, so this reads on until the segment's
      // end.
      for (std::size_t p = body; p < at + 2 + length;) {
        // The upper half of the leading byte is the precision: 0 for one byte an entry, otherwise
        // two. The lower half is the table's number, which is not kept.
        const bool sixteen = (static_cast<std::uint8_t>(jpeg[p]) >> 4) != 0;
        std::vector<int> table;
        for (int i = 0; i < 64; ++i) {
          table.push_back(sixteen ? static_cast<int>(u16be(jpeg, p + 1 + 2 * i))
                                  : static_cast<std::uint8_t>(jpeg[p + 1 + i]));
        }
        facts.quant_tables.push_back(table);
        // The leading byte plus 64 entries of one or two bytes, so the next table is 65 or 129
        // bytes on.
        p += 1 + (sixteen ? 128 : 64);
      }
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
               marker != 0xCC) {
      // The range C0 to CF also holds three markers that are not frames, C4 (Huffman tables), C8
      // (reserved) and CC (arithmetic coding conditions), which the condition leaves out. C0 gives
      // 0, baseline; C2 would give 2, progressive.
      facts.start_of_frame = marker - 0xC0;
      // Ahead of the component count come one byte of precision and two each of height and width,
      // which puts it at offset 5.
      const int components = static_cast<std::uint8_t>(jpeg[body + 5]);
      for (int i = 0; i < components; ++i) {
        // Each component takes three bytes: its id, its sampling factors and its table number. The
        // + 1 picks the middle one.
        facts.sampling.push_back(static_cast<std::uint8_t>(jpeg[body + 6 + 3 * i + 1]));
      }
    } else if (marker == 0xDA) {
      // Behind the scan header comes entropy-coded data, which has no length to step over, and the
      // tables wanted here stand before it.
      break;
    }
    at += 2 + length;
  }
  return facts;
}

// One directory entry of an icon file together with the image it points to.
struct IcoFacts {
  int edge = 0;  // as stored: 0 for 256
  int planes = 0;
  int bits = 0;
  // The directory has a single byte for this, so a palette of 256 colours is stored as 0, as is
  // having no palette.
  int palette_colours = 0;
  // Either a complete PNG file or a bitmap that starts at its info header, with no bitmap file
  // header in front.
  std::string data;
};

// Reads the icon's directory in file order. A wrong header field is reported as a test failure but
// does not stop the reading, so a caller still gets the entries to compare.
std::vector<IcoFacts> ico_entries(const std::string& ico) {
  std::vector<IcoFacts> entries;
  // The header is three 16-bit numbers: a reserved 0, the type (1 for icons) and the number of
  // entries.
  EXPECT_EQ(u16le(ico, 0), 0u);
  EXPECT_EQ(u16le(ico, 2), 1u);
  const std::uint32_t count = u16le(ico, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Six bytes of header, then 16 bytes an entry: the second entry starts at 22.
    const std::size_t at = 6 + 16 * i;
    IcoFacts entry;
    entry.edge = static_cast<std::uint8_t>(ico[at]);
    // Width and height are one byte each; equal bytes mean a square entry, which is why one `edge`
    // is enough.
    EXPECT_EQ(ico[at + 1], ico[at]);
    entry.palette_colours = static_cast<std::uint8_t>(ico[at + 2]);
    entry.planes = static_cast<int>(u16le(ico, at + 4));
    entry.bits = static_cast<int>(u16le(ico, at + 6));
    // The entry gives the image's length at 8 and its offset from the start of the file at 12, the
    // reverse of the order substr takes them in.
    entry.data = ico.substr(u32le(ico, at + 12), u32le(ico, at + 8));
    entries.push_back(entry);
  }
  return entries;
}

bool is_png(const std::string& data) {
  return data.starts_with("\x89PNG\r\n\x1a\n");
}
// Eight bytes of signature, then the header chunk's length, name, width and height at four bytes
// each bring the bit depth to 24 and the colour type to 25. Type 2 is RGB and 6 is RGBA. The
// caller has to know that the data is a PNG.
int png_colour_type(const std::string& png) {
  return static_cast<std::uint8_t>(png[25]);
}
int png_bit_depth(const std::string& png) {
  return static_cast<std::uint8_t>(png[24]);
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes one character after the last match began, so overlapping matches count too:
  // "aa" is found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Width and height of each "/MediaBox [0 0 w h]", in points, in file order.
std::vector<std::pair<double, double>> media_boxes(const std::string& pdf) {
  std::vector<std::pair<double, double>> boxes;
  for (std::size_t at = pdf.find("/MediaBox"); at != std::string::npos;
       at = pdf.find("/MediaBox", at + 1)) {
    // The four numbers are read from between the brackets after the key, so the spacing inside
    // them does not matter.
    const std::size_t open = pdf.find('[', at);
    const std::size_t close = pdf.find(']', open);
    std::istringstream numbers(pdf.substr(open + 1, close - open - 1));
    double left = 0, bottom = 0, width = 0, height = 0;
    numbers >> left >> bottom >> width >> height;
    // A box is given by its corners, so its size is the difference between them.
    boxes.emplace_back(width - left, height - bottom);
  }
  return boxes;
}

// Whether the file's cross-reference table, found through startxref, gives
// every object's place: object n begins with "n 0 obj" at its offset.
::testing::AssertionResult cross_references_hold(const std::string& pdf) {
  // The search runs backwards because a PDF is read from its end: the last startxref is the one
  // that counts.
  const std::size_t start = pdf.rfind("startxref\n");
  if (start == std::string::npos) return ::testing::AssertionFailure() << "no startxref";
  // 10 is the length of "startxref\n". The number behind it is the table's byte offset, and stoul
  // stops at the line end after it.
  const std::size_t table = std::stoul(pdf.substr(start + 10));
  if (pdf.compare(table, 5, "xref\n") != 0) return ::testing::AssertionFailure() << "no table";
  std::istringstream lines(pdf.substr(table + 5));
  // The table opens with the number of its first object and the count of its entries, for instance
  // "0 12" for objects 0 to 11. One such section is read.
  std::size_t first = 0, count = 0;
  lines >> first >> count;
  // Skips the line end after the count. Without this the fixed-size reads below would start one
  // byte early and every entry would be out of step.
  lines.ignore();
  for (std::size_t n = first; n < first + count; ++n) {
    // An entry is exactly 20 bytes: ten digits of offset, a space, five digits of generation, a
    // space, the letter at index 17 and a two-byte line end.
    std::string entry(20, ' ');
    lines.read(entry.data(), 20);
    // f marks a free entry, as object 0 is; it has no place in the file to check.
    if (entry[17] == 'f') continue;
    const std::size_t at = std::stoul(entry.substr(0, 10));
    const std::string head = std::to_string(n) + " 0 obj";
    if (pdf.compare(at, head.size(), head) != 0) {
      return ::testing::AssertionFailure() << "object " << n << " is not at " << at;
    }
  }
  return ::testing::AssertionSuccess();
}

// --- the commands ---

struct ExportCommands : ::testing::Test {
  // Declared ahead of the dispatcher and the shell reference because members are initialised in
  // declaration order and both of those are taken from it.
  testing::TestApp app;
  testing::TempDir dir;
  // Built from the program's command table, so a test call goes through the same lookup and
  // argument parsing as a call by that name from the page.
  Dispatcher dispatcher{app.context, command_table()};
  // The same shell the commands talk to: a test queues dialog answers on it beforehand and reads
  // the recorded requests afterwards.
  testing::RecordingShell& shell = app.shell;

  // Sends one command and returns its reply. The caller's window label defaults to "viewer".
  ReplyLog::Reply call(std::string name, json args, std::string window = "viewer") {
    return testing::call_once(dispatcher,
                              CommandCall{std::move(name), std::move(args), std::move(window)});
  }

  // A picture file written as PNG (any name; the decoder reads by signature).
  std::string picture(const std::string& name, const DecodedImage& image) {
    const fs::path path = dir.path() / name;
    EXPECT_TRUE(write_png_file(image, path));
    return path.string();
  }
  std::string file(const std::string& name, const std::string& content) {
    const fs::path path = dir.path() / name;
    testing::write_file(path, content);
    return path.string();
  }
  // The target of the next save dialog, inside the test folder.
  std::string answer_dialog(const std::string& name) {
    // This only queues the answer and creates no file. When no answer is queued the dialog counts
    // as cancelled, which many tests below use to inspect a request without writing anything.
    const std::string path = (dir.path() / name).string();
    shell.queue_save_choice(path);
    return path;
  }

  // The config stays JSON rather than an ExportConfig, so that tests can also send shapes the
  // bridge has to refuse.
  ReplyLog::Reply export_image(const std::string& input, json config,
                               std::string title = "Export") {
    return call("export_image", {{"inputPath", input}, {"config", config}, {"dialogTitle", title}});
  }

  // Exports `input` with `config` to a new file and reads it back.
  DecodedImage exported(const std::string& input, json config, const std::string& name) {
    // The answer has to be queued before the command runs, since the dialog opens during the call.
    const std::string target = answer_dialog(name);
    const auto reply = export_image(input, std::move(config));
    EXPECT_TRUE(reply.resolved) << reply.text;
    // A successful export replies with the chosen path as a JSON string.
    EXPECT_EQ(reply.text, json(target).dump());
    auto back = decode_image_file(target);
    EXPECT_TRUE(back) << (back ? "" : back.error().message);
    // A file that cannot be read back has already failed the test above; an empty picture lets the
    // caller carry on with its own checks.
    return back ? std::move(*back) : DecodedImage{};
  }
};

TEST_F(ExportCommands, TheFormatChoosesFilterExtensionAndDefaultName) {
  const std::string photo = picture("photo.png", make_image(PixelLayout::Rgb8, 2, 2));
  // Letter case is ignored, and two spellings of one format share one extension: "jpeg" offers jpg
  // and "tif" offers tiff.
  const struct {
    const char* format;
    const char* filter;
    const char* extension;
  } cases[] = {
      {"JPG", "JPEG", "jpg"},   {"jpeg", "JPEG", "jpg"}, {"Png", "PNG", "png"},
      {"WEBP", "WebP", "webp"}, {"tif", "TIFF", "tiff"}, {"TIFF", "TIFF", "tiff"},
  };
  for (const auto& c : cases) {
    // No answer is queued, so each export ends as cancelled right after its dialog was recorded.
    const auto reply = export_image(photo, {{"format", c.format}}, "Save as");
    EXPECT_FALSE(reply.resolved);
    EXPECT_EQ(reply.text, R"({"code":"VIEWER_EXPORT_CANCELLED"})") << c.format;
    // Stops the test here if nothing was asked, because back() on an empty list is undefined.
    ASSERT_FALSE(shell.save_requests().empty());
    const FileDialogRequest asked = shell.save_requests().back();
    EXPECT_EQ(asked.title, "Save as");
    EXPECT_EQ(asked.default_name, std::string("photo_edited.") + c.extension) << c.format;
    EXPECT_EQ(asked.filter, (FileTypeFilter{c.filter, {c.extension}})) << c.format;
    // This test has added no viewer window, so the dialog has no owner even though the calling
    // window is named "viewer".
    EXPECT_EQ(asked.owner, std::nullopt);
  }
  EXPECT_EQ(shell.log().back(),
            "pick_save_file Save as | photo_edited.tiff | TIFF: tiff | owner -");
  EXPECT_EQ(testing::file_names_in(dir.path()), std::vector<std::string>{"photo.png"});
}

TEST_F(ExportCommands, TheViewerWindowOwnsTheDialogWhileItExists) {
  const std::string photo = picture("photo.png", make_image(PixelLayout::Rgb8, 2, 2));
  WindowConfig viewer;
  viewer.label = "viewer";
  // With the window present, its label becomes the owner in each of the three commands.
  shell.add_window(viewer);
  export_image(photo, {{"format", "png"}});
  call("export_ico", {{"inputPath", photo}, {"dialogTitle", "Icon"}});
  call("export_pdf", {{"inputPaths", {photo}}, {"dialogTitle", "PDF"}});
  const auto asked = shell.save_requests();
  ASSERT_EQ(asked.size(), 3u);
  for (const auto& request : asked) EXPECT_EQ(request.owner, "viewer") << request.title;
  // Icons and PDFs take the bare stem; the "_edited" ending belongs to the image export.
  EXPECT_EQ(asked[1].default_name, "photo.ico");
  EXPECT_EQ(asked[1].filter, (FileTypeFilter{"ICO", {"ico"}}));
  EXPECT_EQ(asked[2].default_name, "photo.pdf");
  EXPECT_EQ(asked[2].filter, (FileTypeFilter{"PDF", {"pdf"}}));
}

TEST_F(ExportCommands, TheFileIsCheckedFirstThenTheFormatBeforeAnyDialog) {
  const std::string photo = picture("photo.png", make_image(PixelLayout::Rgb8, 2, 2));
  const std::string missing = (dir.path() / "missing.png").string();
  // The row with both a missing file and a bad format shows the order, as it reports the file. The
  // padded names show that spaces are not trimmed, and the last row that a folder does not count
  // as a file.
  const struct {
    std::string input;
    const char* format;
    json error;
  } cases[] = {
      {photo, "gif", {{"code", "VIEWER_UNSUPPORTED_FORMAT"}, {"params", {{"format", "gif"}}}}},
      {photo, "bmp", {{"code", "VIEWER_UNSUPPORTED_FORMAT"}, {"params", {{"format", "bmp"}}}}},
      {photo, " png", {{"code", "VIEWER_UNSUPPORTED_FORMAT"}, {"params", {{"format", " png"}}}}},
      {photo, "PNG ", {{"code", "VIEWER_UNSUPPORTED_FORMAT"}, {"params", {{"format", "PNG "}}}}},
      {missing, "gif", {{"code", "VIEWER_FILE_NOT_FOUND"}, {"params", {{"path", missing}}}}},
      {dir.path().string(),
       "png",
       {{"code", "VIEWER_FILE_NOT_FOUND"}, {"params", {{"path", dir.path().string()}}}}},
  };
  for (const auto& c : cases) {
    const auto reply = export_image(c.input, {{"format", c.format}});
    EXPECT_FALSE(reply.resolved);
    // Compared as parsed JSON, so the order of the keys in the reply plays no part.
    EXPECT_EQ(json::parse(reply.text), c.error) << c.format;
  }
  EXPECT_TRUE(shell.save_requests().empty());
}

TEST_F(ExportCommands, TheBridgeRefusesABadConfigBeforeTheBody) {
  const std::string photo = picture("photo.png", make_image(PixelLayout::Rgb8, 2, 2));
  // A config may also be an array in field order: rotation, resize, format and an optional
  // quality. This one is valid and gets as far as the dialog, which is cancelled.
  EXPECT_EQ(export_image(photo, json::parse(R"([90, null, "png"])")).text,
            R"({"code":"VIEWER_EXPORT_CANCELLED"})");
  // The one request from the valid config. The count has to be the same after the refused ones,
  // which shows that none of them reached a dialog.
  EXPECT_EQ(shell.save_requests().size(), 1u);
  // A value of the wrong type, an array one element too short, an explicit null where only absence
  // is allowed, and 256, one above what eight bits hold.
  const struct {
    const char* config;
    const char* reason;
  } refused[] = {
      {R"(["png", null, 90])",
       "invalid value for \"rotateDegrees\": expected a signed 32-bit integer"},
      {R"([90, null])", "invalid length 2 for ExportConfig, expected 3 to 4 elements"},
      {R"({"format": "png", "quality": null})",
       "invalid value for \"quality\": expected an unsigned 8-bit integer"},
      {R"({"format": "png", "quality": 256})",
       "invalid value for \"quality\": expected an unsigned 8-bit integer"},
  };
  for (const auto& c : refused) {
    const auto reply = export_image(photo, json::parse(c.config));
    EXPECT_FALSE(reply.resolved);
    EXPECT_EQ(reply.text,
              std::string("invalid args `config` for command `export_image`: ") + c.reason)
        << c.config;
  }
  EXPECT_EQ(shell.save_requests().size(), 1u);
}

TEST(ExportNames, StemsAndDefaultNames) {
  // A leading dot starts a name rather than an extension, and only the last extension is cut off.
  // Paths that leave no usable name, such as the root, "..", or a stem made up of invalid UTF-8
  // bytes, fall back to "image".
  const struct {
    std::string path;
    const char* stem;
  } cases[] = {
      {"/p/photo.png", "photo"},
      {"/p/.hidden", ".hidden"},
      {"/p/b.tar.gz", "b.tar"},
      {"/p/README", "README"},
      {"/p/a.", "a"},
      {"/p/..x", "."},
      {"photo.JPG", "photo"},
      {"/p/사진.heic", "사진"},
      {"/p/\xff\xfe.png", "image"},
      {"/", "image"},
      {"", "image"},
      {"/p/..", "image"},
  };
  for (const auto& c : cases) EXPECT_EQ(offered_file_stem(c.path), c.stem) << c.path;
  EXPECT_EQ(edited_file_name("/p/.hidden", "png"), ".hidden_edited.png");
  EXPECT_EQ(edited_file_name("/p/b.tar.gz", "tiff"), "b.tar_edited.tiff");
}

TEST_F(ExportCommands, DefaultNamesKeepTheStemOfTheInput) {
  const DecodedImage image = make_image(PixelLayout::Rgb8, 2, 2);
  export_image(picture(".hidden", image), {{"format", "png"}});
  // The file holds PNG data in spite of its name. The offered extension follows the export format,
  // not the input: b.tar.gz becomes b.tar_edited.jpg.
  export_image(picture("b.tar.gz", image), {{"format", "jpeg"}});
  const auto asked = shell.save_requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].default_name, ".hidden_edited.png");
  EXPECT_EQ(asked[1].default_name, "b.tar_edited.jpg");
}

TEST(ExportGeometry, RotationIsTakenModulo360) {
  // Negative angles come round to the positive side: -90 + 360 = 270. The lowest 32-bit value
  // leaves a remainder of -128, so it becomes 232; it has no positive counterpart, so an
  // implementation must not simply negate it.
  const struct {
    std::int32_t degrees;
    unsigned rotation;
  } cases[] = {{-90, 270}, {450, 90}, {45, 45},           {-360, 0},
               {359, 359}, {720, 0},  {-2147483648, 232}, {2147483647, 127}};
  for (const auto& c : cases) EXPECT_EQ(normalized_rotation(c.degrees), c.rotation) << c.degrees;
}

TEST(ExportGeometry, TheTargetSizeFitsOrFillsTheAskedSize) {
  using Size = PixelSize;
  // Keeping the aspect uses the smaller of the two scales: 400 x 300 into 1000 x 1000 gives
  // min(2.5, 3.33), so 1000 x 750, and small pictures are enlarged. A side does not fall below 1.
  // A zero side, or a result equal to the current size, means no resize: 400 x 300 into 800 x 300
  // has scale 1. The last row needs more than 32 bits on the way, as 4294967295 x 3 / 4 is
  // 3221225471 after rounding down.
  const struct {
    Size current;
    std::optional<ResizeSpec> resize;
    std::optional<Size> target;
  } cases[] = {
      {{4000, 3000}, ResizeSpec{1000, 1000, true}, Size{1000, 750}},
      {{400, 300}, ResizeSpec{1000, 1000, true}, Size{1000, 750}},
      {{4000, 3000}, ResizeSpec{1000, 1000, false}, Size{1000, 1000}},
      {{400, 300}, ResizeSpec{1000, 1000, false}, Size{1000, 1000}},
      {{3000, 4000}, ResizeSpec{1000, 1000, true}, Size{750, 1000}},
      {{1000, 1}, ResizeSpec{10, 10, true}, Size{10, 1}},
      {{400, 300}, ResizeSpec{0, 1000, false}, std::nullopt},
      {{400, 300}, ResizeSpec{1000, 0, true}, std::nullopt},
      {{400, 300}, ResizeSpec{400, 300, false}, std::nullopt},
      {{400, 300}, ResizeSpec{800, 300, true}, std::nullopt},
      {{400, 300}, std::nullopt, std::nullopt},
      {{4, 3}, ResizeSpec{4294967295u, 4294967295u, true}, Size{4294967295u, 3221225471u}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(export_target_size(c.current, c.resize), c.target)
        << c.current.width << "x" << c.current.height;
  }
}

// The export's sizes and the JPEG decoder's are one record, so a target size
// chooses the decoder's reduction directly.
TEST(ExportGeometry, TheTargetSizeChoosesTheJpegDecodersReduction) {
  // The reduction must not take either side below the target. 999 x 999 becomes 999 x 749, and an
  // eighth of 4000 x 3000 is only 500 x 375, so a quarter is used. For 3000 x 1000 even a half
  // would leave the width at 2000, so the picture is decoded in full.
  const struct {
    ResizeSpec resize;
    unsigned denominator;
  } cases[] = {
      {{2000, 2000, true}, 2}, {{1000, 1000, true}, 4},  {{999, 999, true}, 4},
      {{500, 500, true}, 8},   {{3000, 1000, false}, 1},
  };
  const PixelSize current{4000, 3000};
  for (const auto& c : cases) {
    const auto target = export_target_size(current, c.resize);
    ASSERT_TRUE(target) << c.resize.width;
    EXPECT_EQ(jpeg_scale_for(current, *target), c.denominator) << c.resize.width;
  }
}

TEST_F(ExportCommands, RotationTurnsThePictureBeforeItIsResized) {
  // 3 x 2, every pixel different.
  const DecodedImage image = make_image(PixelLayout::Rgb8, 3, 2);
  const std::string photo = picture("photo.png", image);
  // Positive angles turn clockwise: at 90 degrees the top-left pixel of the 3 x 2 picture lands at
  // the right end of the new top row, x = 1. At -90 it lands at the bottom left, y = 2. An angle
  // between the quarter turns, such as 45, leaves the picture as it is.
  const struct {
    int degrees;
    std::uint32_t width, height;
    // Where the source's top-left pixel lands.
    std::uint32_t x, y;
  } cases[] = {
      {-90, 2, 3, 0, 2}, {450, 2, 3, 1, 0},  {90, 2, 3, 1, 0}, {180, 3, 2, 2, 1},
      {45, 3, 2, 0, 0},  {-360, 3, 2, 0, 0}, {0, 3, 2, 0, 0},
  };
  for (const auto& c : cases) {
    const DecodedImage out =
        exported(photo, {{"format", "png"}, {"rotateDegrees", c.degrees}}, "turned.png");
    EXPECT_EQ(out.width, c.width) << c.degrees;
    EXPECT_EQ(out.height, c.height) << c.degrees;
    // The corner pixel has to land in its own place for each angle, so a turn the wrong way is
    // caught even though its size would be right.
    EXPECT_EQ(testing::pixel_at<3>(out, c.x, c.y), testing::pixel_at<3>(image, 0, 0)) << c.degrees;
  }
  // The asked size applies to the turned picture, so the result is 800 x 600 and not 600 x 800.
  const DecodedImage resized = exported(
      photo, {{"format", "png"}, {"rotateDegrees", 90}, {"resize", {800, 600, false}}}, "big.png");
  EXPECT_EQ(resized.width, 800u);
  EXPECT_EQ(resized.height, 600u);
  // Here the resize is sent as an object instead of an array. The scales are 10 and 15, and the
  // smaller makes 3 x 2 into 30 x 20.
  const DecodedImage fitted = exported(
      photo, {{"format", "png"}, {"resize", {{"width", 30}, {"height", 30}, {"keepAspect", true}}}},
      "fitted.png");
  EXPECT_EQ(fitted.width, 30u);
  EXPECT_EQ(fitted.height, 20u);
  // A zero width means no resize at all, not one that keeps only the height, so the pixels have to
  // come back unchanged.
  const DecodedImage unchanged =
      exported(photo, {{"format", "png"}, {"resize", {0, 600, false}}}, "same.png");
  EXPECT_EQ(unchanged.width, 3u);
  EXPECT_TRUE(unchanged.pixels == image.pixels);
}

TEST_F(ExportCommands, AnOversizedTargetIsRefusedBeforeAnythingIsAllocated) {
  const std::string photo = picture("photo.png", make_image(PixelLayout::Rgb8, 4, 3));
  const struct {
    json resize;
    const char* size;
  } cases[] = {
      {{4294967295u, 4294967295u, true}, "4294967295 x 3221225471"},
      {{4294967295u, 4294967295u, false}, "4294967295 x 4294967295"},
      {{20000, 20000, false}, "20000 x 20000"},
      // The result fits; the vertical pass's float picture (4 x 40000000 x 3 x 4 bytes) does not.
      {{1, 40000000, false}, "1 x 40000000"},
  };
  for (const auto& c : cases) {
    // A target is queued so that the reply cannot be a mere cancellation.
    const std::string target = answer_dialog("huge.png");
    const auto reply = export_image(photo, {{"format", "png"}, {"resize", c.resize}});
    EXPECT_FALSE(reply.resolved);
    const json error = json::parse(reply.text);
    EXPECT_EQ(error["code"], "VIEWER_EXPORT_FAILED") << c.size;
    // The message names the size after the aspect was applied, hence 3221225471 in the first row.
    EXPECT_NE(error["params"]["error"].get<std::string>().find(c.size), std::string::npos)
        << error.dump();
    EXPECT_FALSE(fs::exists(target));
  }
  // The listing also shows that no partly written file under another name was left behind.
  EXPECT_EQ(testing::file_names_in(dir.path()), std::vector<std::string>{"photo.png"});
}

TEST_F(ExportCommands, PngAndTiffKeepSixteenBitsAndAlphaWebpIsLosslessAtEightBits) {
  const DecodedImage deep = make_image(PixelLayout::Rgba16, 5, 4);
  const std::string photo = picture("deep.png", deep);
  for (const char* format : {"png", "tiff"}) {
    const DecodedImage back = exported(photo, {{"format", format}}, std::string("out.") + format);
    EXPECT_EQ(back.layout, PixelLayout::Rgba16) << format;
    // Compared byte for byte: both formats are lossless, and narrowing to 8 bits on the way would
    // show up here.
    EXPECT_TRUE(back.pixels == deep.pixels) << format;
  }
  const std::string png = testing::read_file(dir.path() / "out.png");
  EXPECT_EQ(png_bit_depth(png), 16);
  EXPECT_EQ(png_colour_type(png), 6);

  const DecodedImage webp = exported(photo, {{"format", "webp"}}, "out.webp");
  EXPECT_EQ(webp.layout, PixelLayout::Rgba8);
  // WebP holds eight bits a sample, so the expected pixels are the source narrowed by the same
  // conversion, with nothing lost after that step.
  EXPECT_TRUE(webp.pixels == narrow_to_8_bits(deep).pixels);
  const std::string file = testing::read_file(dir.path() / "out.webp");
  // The lossless bitstream, not the lossy one.
  EXPECT_NE(file.find("VP8L"), std::string::npos);
  EXPECT_EQ(file.find("VP8 "), std::string::npos);

  // Grey with alpha has to stay two channels and not be widened to RGBA. The short name "tif" is
  // accepted as well.
  const DecodedImage grey = make_image(PixelLayout::GrayAlpha8, 3, 3);
  const DecodedImage grey_back = exported(picture("grey.png", grey), {{"format", "tif"}}, "g.tif");
  EXPECT_EQ(grey_back.layout, PixelLayout::GrayAlpha8);
  EXPECT_TRUE(grey_back.pixels == grey.pixels);
}

TEST_F(ExportCommands, JpegIsBaselineWithoutSubsamplingAtTheClampedQuality) {
  // A JPEG photo goes to the encoder a strip at a time, any other decodes whole.
  const fs::path jpeg = dir.path() / "photo.jpg";
  testing::write_jpeg_of(jpeg, make_image(PixelLayout::Rgb8, 40, 24));
  for (const std::string& photo :
       {picture("photo.png", make_image(PixelLayout::Rgba16, 8, 8)), jpeg.string()}) {
    SCOPED_TRACE(photo);
    // Values outside 1 to 100 are clamped, and an absent quality acts as 100. At quality 1 the
    // standard's tables are scaled by 50, so even the smallest entry, 10, passes the baseline
    // limit and becomes 255; at 100 the scale is 0 and each entry is raised to 1.
    const struct {
      json quality;  // null: absent
      int table_entry;
    } cases[] = {{0, 255}, {1, 255}, {255, 1}, {100, 1}, {nullptr, 1}};
    for (const auto& c : cases) {
      json config = {{"format", "jpg"}};
      // The key is left out instead of being sent as null, because the bridge refuses a null
      // quality.
      if (!c.quality.is_null()) config["quality"] = c.quality;
      const DecodedImage back = exported(photo, config, "out.png");  // the name decides nothing
      // JPEG has no alpha and eight bits a sample, so the 16-bit RGBA source comes back as plain
      // RGB.
      EXPECT_EQ(back.layout, PixelLayout::Rgb8);
      const JpegFacts facts = jpeg_facts(testing::read_file(dir.path() / "out.png"));
      EXPECT_EQ(facts.start_of_frame, 0) << c.quality;
      // 0x11 is one sample across and one down for each of the three components; halved colour
      // would show as 0x22 for the brightness.
      EXPECT_EQ(facts.sampling, (std::vector<int>{0x11, 0x11, 0x11})) << c.quality;
      ASSERT_EQ(facts.quant_tables.size(), 2u) << c.quality;
      for (const auto& table : facts.quant_tables) {
        EXPECT_EQ(table, std::vector<int>(64, c.table_entry)) << c.quality;
      }
    }
    const JpegFacts middle = [&] {
      exported(photo, {{"format", "jpeg"}, {"quality", 75}}, "q75.jpg");
      return jpeg_facts(testing::read_file(dir.path() / "q75.jpg"));
    }();
    ASSERT_EQ(middle.quant_tables.size(), 2u);
    // The first entries of the standard's tables, 16 and 17, scaled by 200 - 2 x 75 = 50%.
    EXPECT_EQ(middle.quant_tables[0][0], 8);
    // 17 at 50% is 8.5, and the scaling rounds it up: (17 x 50 + 50) / 100 = 9 in whole numbers.
    EXPECT_EQ(middle.quant_tables[1][0], 9);
  }
}

// The largest difference of any sample between two 8-bit pictures of one size.
int largest_difference(const DecodedImage& a, const DecodedImage& b) {
  EXPECT_EQ(a.pixels.size(), b.pixels.size());
  int worst = 0;
  // Two pictures of different sizes have failed the check above already; stopping at the shorter
  // one keeps the loop inside both.
  for (std::size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i) {
    worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  }
  return worst;
}

TEST_F(ExportCommands, AJpegExportedAsJpegPngOrTiffIsReadAStripAtATime) {
  // 1200 x 800: its decoded pixels are 2.7 MiB.
  const DecodedImage source = make_image(PixelLayout::Rgb8, 1200, 800);
  const fs::path jpeg = dir.path() / "photo.jpg";
  testing::write_jpeg_of(jpeg, source);
  // The reference is the JPEG as decoded and not `source`, since writing the JPEG has already
  // changed the samples.
  const DecodedImage decoded = decode_image_file(jpeg).value();
  const std::uint64_t decoded_bytes = decoded.pixels.size();
  // An export is streamed when the format is JPEG, PNG or TIFF and no pixel has to move. A turn by
  // 360 degrees and a resize to the current size change nothing, so they stream too; a real turn,
  // a real resize or WebP needs the whole picture.
  const struct {
    const char* format;
    std::int32_t degrees;
    std::optional<ResizeSpec> resize;
    std::uint32_t width, height;
    bool streamed;  // else decoded whole first
  } cases[] = {
      {"jpeg", 0, std::nullopt, 1200, 800, true},
      {"jpeg", 360, std::nullopt, 1200, 800, true},
      {"jpeg", 0, ResizeSpec{1200, 800, true}, 1200, 800, true},
      {"jpeg", 90, std::nullopt, 800, 1200, false},
      {"jpeg", 0, ResizeSpec{600, 600, true}, 600, 400, false},
      {"png", 0, std::nullopt, 1200, 800, true},
      {"png", 180, std::nullopt, 1200, 800, false},
      {"tiff", 0, std::nullopt, 1200, 800, true},
      {"tiff", 0, ResizeSpec{600, 600, true}, 600, 400, false},
      {"webp", 0, std::nullopt, 1200, 800, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.format << ", " << c.degrees << " degrees to " << c.width << "x" << c.height);
    const auto found = find_export_format(c.format);
    ASSERT_TRUE(found);
    const fs::path target = dir.path() / (std::string("out.") + c.format);
    ExportConfig config;
    config.format = c.format;
    config.rotate_degrees = c.degrees;
    config.resize = c.resize;
    Result<void, std::string> written;
    // The writer is called directly, without dispatcher or dialog, so that the measured growth of
    // the heap is the export's own.
    const std::uint64_t peak = testing::heap_peak_growth(
        [&] { written = write_exported_image(jpeg, target, found->encoding, config); });
    ASSERT_TRUE(written) << written.error();
    const DecodedImage back = decode_image_file(target).value();
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    // For exports that decode the whole picture first, only the size is checked.
    if (!c.streamed || c.degrees % 360 != 0) continue;
    EXPECT_EQ(back.layout, PixelLayout::Rgb8);
    // The memory limit is checked on the heap for JPEG alone. What the PNG and TIFF savers hold is
    // measured by resident size in the next test.
    if (found->encoding == ExportEncoding::Jpeg) {
      // Decoded whole first, the same exports held 2.2 MiB or more here.
      EXPECT_LT(peak, decoded_bytes / 4) << "the whole photo was held";
      // Quality 100 without subsampling keeps every sample within a few levels.
      EXPECT_LE(largest_difference(back, decoded), 4);
    } else {
      // The lossless formats hold the decoded pixels themselves.
      EXPECT_TRUE(back.pixels == decoded.pixels);
    }
  }

  // A photo cut short fails where it ends and leaves the file it would replace.
  const std::string whole = testing::read_file(jpeg);
  // Half the file keeps its header intact, so the export gets going and fails only when the data
  // runs out part way through the rows.
  testing::write_file(jpeg, whole.substr(0, whole.size() / 2));
  for (const char* format : {"jpeg", "png", "tiff"}) {
    SCOPED_TRACE(format);
    const std::string old = file(std::string("old.") + format, "the user's own file");
    shell.queue_save_choice(old);
    const auto reply = export_image(jpeg.string(), {{"format", format}});
    EXPECT_FALSE(reply.resolved);
    EXPECT_EQ(json::parse(reply.text)["code"], "VIEWER_EXPORT_FAILED") << reply.text;
    // The old contents have to survive a failure that comes after writing may have begun, so the
    // target must not be touched until the new file is complete.
    EXPECT_EQ(testing::read_file(old), "the user's own file");
  }
}

TEST_F(ExportCommands, APngOrTiffOfAJpegHoldsNoMoreForATallerPhoto) {
  // libvips's savers keep buffers of their own, as many as its threads ask
  // for; what they hold does not grow with the photo as its decoded pixels
  // (mapped memory, which only the resident size shows) would. Its threads
  // are held at two, as on the smallest machine the tests run on, so that the
  // sanitizer's quarantine of their freed buffers stays small.
  const int threads = vips_concurrency_get();
  vips_concurrency_set(2);
  // The thread count applies to the whole process, so it is set back when the test ends, whichever
  // way it leaves.
  struct Restore {
    int threads;
    ~Restore() { vips_concurrency_set(threads); }
  } restore{threads};
  // Exports a JPEG 256 wide and `height` tall and returns how far the resident size rose. Only the
  // export runs inside the measured part; making the source picture does not.
  const auto exported_peak = [&](const char* format, std::uint32_t height) {
    const fs::path jpeg = dir.path() / ("tall-" + std::to_string(height) + ".jpg");
    testing::write_jpeg_of(jpeg, make_image(PixelLayout::Rgb8, 256, height));
    ExportConfig config;
    config.format = format;
    Result<void, std::string> written;
    const auto peak = testing::resident_peak_growth([&] {
      written = write_exported_image(jpeg, dir.path() / "tall.out",
                                     find_export_format(format)->encoding, config);
    });
    EXPECT_TRUE(written) << written.error();
    EXPECT_TRUE(peak) << "the resident high-water mark cannot be set back";
    // A system that cannot measure has already failed the check above, so the 0 only keeps the
    // lambda going.
    return peak.value_or(0);
  };
  for (const char* format : {"png", "tiff"}) {
    SCOPED_TRACE(format);
    // The result is dropped on purpose: the first run pays for the one-time setup, which would
    // otherwise make the short photo look larger and hide growth in the tall one.
    exported_peak(format, 1000);  // the saver's threads and their buffers set up
    const std::uint64_t short_peak = exported_peak(format, 1000);
    const std::uint64_t tall_peak = exported_peak(format, 8000);
    // Decoded whole, the taller photo would hold 5.1 MiB more.
    const std::uint64_t more_pixels = std::uint64_t{256} * 7000 * 3;
    // Half of the extra 5,376,000 bytes is the allowance, so ordinary variation passes but holding
    // the taller photo whole does not.
    EXPECT_LT(tall_peak, short_peak + more_pixels / 2);
  }
}

TEST(IconSizes, AreKeptFrom1To256SortedOnce) {
  // No list gives the usual six sizes. A list that is there but empty, or has nothing from 1 to
  // 256 in it, gives just 256. From the second row 0 and 300 are dropped and 16 is kept once.
  const struct {
    std::optional<std::vector<std::uint32_t>> sizes;
    std::vector<std::uint32_t> normalized;
  } cases[] = {
      {std::nullopt, {16, 32, 48, 64, 128, 256}},
      {std::vector<std::uint32_t>{256, 16, 16, 0, 300, 48}, {16, 48, 256}},
      {std::vector<std::uint32_t>{}, {256}},
      {std::vector<std::uint32_t>{0, 1000}, {256}},
      {std::vector<std::uint32_t>{1, 256, 257}, {1, 256}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_icon_sizes(c.sizes), c.normalized);
}

TEST_F(ExportCommands, IconEntriesFollowTheSizeList) {
  // The picture is not square, yet ico_entries expects each entry to have equal sides.
  const std::string photo = picture("photo.png", make_image(PixelLayout::Rgb8, 40, 30));
  const struct {
    json sizes;  // null: absent
    std::vector<int> edges;
  } cases[] = {
      {nullptr, {16, 32, 48, 64, 128, 0}},
      {{256, 16, 16, 0, 300, 48}, {16, 48, 0}},
      {json::array(), {0}},
      {{0, 1000}, {0}},
  };
  for (const auto& c : cases) {
    const std::string target = answer_dialog("out.ico");
    json args = {{"inputPath", photo}, {"dialogTitle", "Icon"}};
    // Leaving the key out asks for the default sizes; an empty array is a different request and
    // yields the single 256 entry, stored as 0.
    if (!c.sizes.is_null()) args["sizes"] = c.sizes;
    const auto reply = call("export_ico", args);
    ASSERT_TRUE(reply.resolved) << reply.text;
    EXPECT_EQ(reply.text, json(target).dump());
    std::vector<int> edges;
    for (const auto& entry : ico_entries(testing::read_file(target))) edges.push_back(entry.edge);
    EXPECT_EQ(edges, c.edges) << c.sizes;
  }
  EXPECT_EQ(shell.save_requests().back().default_name, "photo.ico");
  // The program's own decoder reads the icon.
  EXPECT_TRUE(decode_image_file(dir.path() / "out.ico"));
}

TEST_F(ExportCommands, IconEntriesAreBitmapsOrPngsByAlphaSizeAndColours) {
  // Half-transparent pixels need a PNG at any size, as does an edge above 64. Otherwise the entry
  // is a bitmap at the smallest depth that holds its colours, unless the palette costs more than
  // it saves: at 22 x 22 eight bits need 528 + 1024 bytes against 1496 for 24 bits, while at 32 x
  // 32 it is 1024 + 1024 against 3072.
  const struct {
    const char* name;
    DecodedImage image;
    std::vector<std::uint32_t> sizes;
    // bits of each entry, negative for a PNG entry: -24 RGB, -32 RGBA
    std::vector<int> forms;
  } cases[] = {
      {"photo",
       make_image(PixelLayout::Rgb8, 64, 48),
       {16, 32, 48, 64, 128, 256},
       {24, 24, 24, 24, -24, -24}},
      {"soft",
       with_alpha(make_image(PixelLayout::Rgba8, 64, 64), 128),
       {16, 48, 256},
       {-32, -32, -32}},
      {"cut out", with_alpha(make_image(PixelLayout::Rgba8, 64, 64), 0), {16, 128}, {24, -32}},
      {"two colours", two_colours(16), {16}, {1}},
      {"16 colours", palette_image(32, 16), {32}, {4}},
      {"17 colours", palette_image(32, 17), {32}, {8}},
      {"256 colours", palette_image(32, 256), {32}, {8}},
      {"small, 17 colours", palette_image(22, 17), {22}, {24}},
      {"small, 256 colours", palette_image(16, 256), {16}, {24}},
      {"3 colours", palette_image(64, 3), {64}, {4}},
      {"3 colours, above 4096 pixels", palette_image(65, 3), {65}, {-24}},
  };
  for (const auto& c : cases) {
    const std::string target = answer_dialog("out.ico");
    const auto reply = call(
        "export_ico",
        {{"inputPath", picture("in.png", c.image)}, {"sizes", c.sizes}, {"dialogTitle", "Icon"}});
    ASSERT_TRUE(reply.resolved) << reply.text;
    const auto entries = ico_entries(testing::read_file(target));
    // Stops here on a mismatch, because the loop below indexes `forms` and `sizes` by the entry's
    // number. The sizes above are listed in rising order without repeats, so they line up with the
    // entries.
    ASSERT_EQ(entries.size(), c.forms.size()) << c.name;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& entry = entries[i];
      const int form = c.forms[i];
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.sizes[i]));
      if (form < 0) {
        ASSERT_TRUE(is_png(entry.data));
        // PNG entries carry 0 colour planes in the directory and bitmap entries 1.
        EXPECT_EQ(entry.planes, 0);
        EXPECT_EQ(entry.bits, -form);
        EXPECT_EQ(png_colour_type(entry.data), form == -32 ? 6 : 2);
        EXPECT_EQ(png_bit_depth(entry.data), 8);
        continue;
      }
      ASSERT_FALSE(is_png(entry.data));
      EXPECT_EQ(entry.planes, 1);
      EXPECT_EQ(entry.bits, form);
      // 40 is the size of the bitmap info header, which comes first in a bitmap entry.
      EXPECT_EQ(u32le(entry.data, 0), 40u);
      EXPECT_EQ(u32le(entry.data, 4), c.sizes[i]);
      // The header's height covers the colour rows and the mask rows together, so it is twice the
      // edge.
      EXPECT_EQ(u32le(entry.data, 8), c.sizes[i] * 2);
      EXPECT_EQ(u16le(entry.data, 14), static_cast<std::uint32_t>(form));
      // Four bytes a colour and always the full table for the depth: 8 bytes at 1 bit, 64 at 4 and
      // 1024 at 8, even if fewer colours are used.
      const std::size_t palette = form <= 8 ? (std::size_t{4} << form) : 0;
      // Rows are padded to whole 32-bit words. An edge of 22 at 24 bits is 528 bits, which takes
      // 17 words or 68 bytes; its mask row of 22 bits takes 4 bytes.
      const std::size_t colour_row = (c.sizes[i] * form + 31) / 32 * 4;
      const std::size_t mask_row = (c.sizes[i] + 31) / 32 * 4;
      EXPECT_EQ(entry.data.size(), 40 + palette + (colour_row + mask_row) * c.sizes[i]);
      EXPECT_EQ(entry.palette_colours, form == 1 ? 2 : form == 4 ? 16 : 0);
      // The AND mask marks the fully transparent pixels.
      const char mask_byte = entry.data[entry.data.size() - mask_row];
      EXPECT_EQ(static_cast<std::uint8_t>(mask_byte), std::string(c.name) == "cut out" ? 0xFF : 0);
    }
  }
  // The two-colour entry: a palette of black and white, each row one bit a pixel.
  answer_dialog("two.ico");
  call("export_ico", {{"inputPath", picture("in.png", two_colours(16))},
                      {"sizes", {16}},
                      {"dialogTitle", "Icon"}});
  // at() throws if the icon has no entries, where indexing would be undefined.
  const std::string two = ico_entries(testing::read_file(dir.path() / "two.ico")).at(0).data;
  // The palette follows the 40-byte header, with blue, green, red and a zero for each colour. The
  // expected text needs its length given, since it contains zero bytes.
  EXPECT_EQ(two.substr(40, 8), std::string("\0\0\0\0\xff\xff\xff\0", 8));
  // Bottom row first: black on the left half (index 0), white on the right (index 1).
  EXPECT_EQ(two.substr(48, 4), std::string("\x00\xff\x00\x00", 4));
}

TEST(PdfPages, AreThePictureAt300DotsPerInch) {
  // Pixels / 300 x 25.4: 3000 pixels are 10 inches or 254 mm, and 2480 x 3508 is an A4 sheet.
  const auto [width, height] = pdf_page_size_mm(3000, 2000);
  EXPECT_FLOAT_EQ(width, 254.0f);
  EXPECT_NEAR(height, 169.333f, 0.0005f);
  const auto [a4_width, a4_height] = pdf_page_size_mm(2480, 3508);
  EXPECT_NEAR(a4_width, 209.97f, 0.01f);
  EXPECT_NEAR(a4_height, 297.01f, 0.01f);
}

TEST_F(ExportCommands, APdfHasOnePagePerExistingPicture) {
  const std::string first = picture("first.png", make_image(PixelLayout::Rgba8, 300, 600));
  const std::string third = picture("third.png", flat_image(PixelLayout::Gray16, 3000, 2000));
  const std::string target = answer_dialog("out.pdf");
  // The missing file in the middle is skipped without an error, which leaves two pages. Only the
  // first path has to exist.
  const auto reply = call(
      "export_pdf",
      {{"inputPaths", {first, (dir.path() / "gone.png").string(), third}}, {"dialogTitle", "PDF"}});
  ASSERT_TRUE(reply.resolved) << reply.text;
  EXPECT_EQ(reply.text, json(target).dump());
  EXPECT_EQ(shell.save_requests().back().default_name, "first.pdf");
  const std::string pdf = testing::read_file(target);
  EXPECT_TRUE(pdf.starts_with("%PDF-1.3")) << pdf.substr(0, 10);
  EXPECT_NE(pdf.find("/Title (Myrtel Image)"), std::string::npos);
  // "/Type /Page" is also found inside "/Type /Pages", so the page tree's own entries are taken
  // off again.
  EXPECT_EQ(count_of(pdf, "/Type /Page") - count_of(pdf, "/Type /Pages"), 2u);
  // 1 x 2 inches, then 10 x 6 2/3 inches: 254 x 169.333 mm.
  const auto boxes = media_boxes(pdf);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(boxes[0].first, 72.0, 0.001);
  EXPECT_NEAR(boxes[0].second, 144.0, 0.001);
  // PDF sizes are in points, 72 to the inch, and are turned back into millimetres here.
  EXPECT_NEAR(boxes[1].first / 72.0 * 25.4, 254.0, 0.001);
  EXPECT_NEAR(boxes[1].second / 72.0 * 25.4, 169.333, 0.001);
  EXPECT_EQ(count_of(pdf, "/Filter [ /DCTDecode ]"), 2u);
  // The 16-bit grey picture is stored as RGB too, so both pages name the same colour space.
  EXPECT_EQ(count_of(pdf, "/ColorSpace /DeviceRGB"), 2u);
  // The first page's picture: its RGB samples as a quality-100 JPEG, embedded as it is.
  const auto jpeg = encode_jpeg(to_rgb8(decode_image_file(first).value()), 100);
  ASSERT_TRUE(jpeg);
  // Finding the exact bytes shows that the JPEG went in without being encoded a second time or
  // wrapped in another filter.
  EXPECT_NE(pdf.find(std::string(jpeg->begin(), jpeg->end())), std::string::npos);
  EXPECT_TRUE(cross_references_hold(pdf));
  // A PDF reader draws the first page: the picture, 300 x 600 at 300 dpi.
  const auto page = testing::render_pdf(target, 300);
  EXPECT_EQ(page.width, 300);
  EXPECT_EQ(page.height, 600);
}

// The viewer names a picture whose name is not UTF-8 by its path text; every
// export reads the file's own bytes, and the dialog offers a name it can show.
TEST_F(ExportCommands, APictureNamedByItsPathTextExportsToEveryKind) {
  // The byte e9 is é in Latin-1, but followed by a dot it is not valid UTF-8, so the raw name
  // could not be sent as a JSON string.
  const std::string latin = picture("caf\xe9.png", make_image(PixelLayout::Rgb8, 40, 30));
  const std::string text = local_path_text(latin);
  // If the path text were the same as the raw path, the rest of the test would prove nothing.
  ASSERT_NE(text, latin);

  EXPECT_EQ(exported(text, {{"format", "png"}}, "out.png").width, 40u);
  ASSERT_EQ(shell.save_requests().size(), 1u);
  // ef bf bd is the UTF-8 form of the replacement character U+FFFD, which stands in for the byte
  // that cannot be shown.
  EXPECT_EQ(shell.save_requests().back().default_name, "caf\xef\xbf\xbd_edited.png");
  answer_dialog("out.ico");
  const auto icon = call("export_ico", {{"inputPath", text}, {"dialogTitle", "Icon"}});
  EXPECT_TRUE(icon.resolved) << icon.text;
  ASSERT_EQ(shell.save_requests().size(), 2u);
  EXPECT_EQ(shell.save_requests().back().default_name, "caf\xef\xbf\xbd.ico");
  answer_dialog("out.pdf");
  const auto pdf = call("export_pdf", {{"inputPaths", {text}}, {"dialogTitle", "PDF"}});
  EXPECT_TRUE(pdf.resolved) << pdf.text;
  const std::string written = testing::read_file(dir.path() / "out.pdf");
  EXPECT_EQ(count_of(written, "/Type /Page") - count_of(written, "/Type /Pages"), 1u);
}

TEST_F(ExportCommands, APdfRefusesAnEmptyListOrAMissingFirstPathBeforeAnyDialog) {
  const std::string photo = picture("photo.png", make_image(PixelLayout::Rgb8, 2, 2));
  const std::string missing = (dir.path() / "missing.png").string();
  // An existing picture later in the list does not make up for a missing first one, and a folder
  // counts as missing, just as in the image export.
  const struct {
    std::vector<std::string> inputs;
    std::string path;
  } cases[] = {{{}, ""}, {{missing, photo}, missing}, {{dir.path().string()}, dir.path().string()}};
  for (const auto& c : cases) {
    const auto reply = call("export_pdf", {{"inputPaths", c.inputs}, {"dialogTitle", "PDF"}});
    EXPECT_FALSE(reply.resolved);
    EXPECT_EQ(json::parse(reply.text),
              json({{"code", "VIEWER_FILE_NOT_FOUND"}, {"params", {{"path", c.path}}}}));
  }
  EXPECT_TRUE(shell.save_requests().empty());
}

TEST_F(ExportCommands, APdfStopsAtAFileThatIsNoPictureAndWritesNothing) {
  const std::string photo = picture("photo.png", make_image(PixelLayout::Rgb8, 20, 20));
  const std::string notes = file("notes.txt", "not a picture");
  const std::string target = answer_dialog("out.pdf");
  // The text file exists, so it is not skipped like a missing one: decoding it fails and ends the
  // whole export, although the first page was fine.
  const auto reply = call("export_pdf", {{"inputPaths", {photo, notes}}, {"dialogTitle", "PDF"}});
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(json::parse(reply.text),
            json({{"code", "VIEWER_EXPORT_FAILED"},
                  {"params", {{"error", "failed to decode source image: " + notes}}}}));
  EXPECT_FALSE(fs::exists(target));
}

TEST(PdfWriter, WritesNoFileWithoutAPageOrForAPageTooSmallForPdf) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "out.pdf";
  // Called directly, because the command would refuse a missing first path before it got this far.
  // With its only input skipped, the writer has no page to write.
  const auto none = write_images_pdf({(dir.path() / "a.png").string()}, target);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no valid images for pdf");

  // 12 pixels at 300 dpi are 2.88 points, below the 3 a PDF page side needs.
  const fs::path tiny = dir.path() / "tiny.png";
  ASSERT_TRUE(write_png_file(make_image(PixelLayout::Rgb8, 12, 13), tiny));
  // 12 and 13 pixels are 1.016 and 1.101 mm, and the lower limit of 3 points is 1.058 mm, so only
  // the width is too small. One pixel more, 3.12 points, is accepted below.
  const auto small = write_images_pdf({tiny.string()}, target);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error(),
            "a PDF page of 1.02 x 1.10 mm is outside the 1.06 to 5080 mm a page side may have");
  ASSERT_TRUE(write_png_file(make_image(PixelLayout::Rgb8, 13, 13), tiny));
  EXPECT_TRUE(write_images_pdf({tiny.string()}, target));
  // The one successful PDF is removed, so the listing shows whether any of the three calls left
  // something else behind.
  fs::remove(target);
  EXPECT_TRUE(testing::file_names_in(dir.path()) == std::vector<std::string>{"tiny.png"});
}

TEST(PdfWriter, ManyPagesHoldNoMoreMemoryThanAFew) {
  testing::TempDir dir;
  // Noise: a quality-100 JPEG of it is about as large as its pixels.
  const fs::path photo = dir.path() / "noise.png";
  ASSERT_TRUE(write_png_file(make_image(PixelLayout::Rgb8, 160, 120), photo));
  // Writes a PDF that repeats the same photo and returns the highest heap growth during the
  // writing. Reading the file back and checking it happen outside the measured part.
  const auto growth = [&](std::size_t pages) {
    const std::vector<std::string> inputs(pages, photo.string());
    const fs::path target = dir.path() / ("pages-" + std::to_string(pages) + ".pdf");
    Result<void, std::string> written;
    const std::uint64_t peak =
        testing::heap_peak_growth([&] { written = write_images_pdf(inputs, target); });
    EXPECT_TRUE(written) << written.error();
    const std::string pdf = testing::read_file(target);
    EXPECT_EQ(count_of(pdf, "/Type /Page") - count_of(pdf, "/Type /Pages"), pages);
    EXPECT_TRUE(cross_references_hold(pdf));
    return peak;
  };
  const std::uint64_t few = growth(30);
  // Ten times the pages may cost at most 2 MiB more, which leaves room for small records per page
  // but not for the pictures: 270 of them are 15.5 million bytes of samples.
  const std::uint64_t many = growth(300);
  ::testing::Test::RecordProperty("heap_peak_30_pages", std::to_string(few));
  ::testing::Test::RecordProperty("heap_peak_300_pages", std::to_string(many));
  // 270 pages more hold more than 10 MiB of pictures between them.
  EXPECT_LT(many, few + (std::uint64_t{2} << 20)) << "30 pages: " << few << ", 300: " << many;
}

TEST_F(ExportCommands, ACancelledDialogWritesNothing) {
  const std::string photo = picture("photo.png", make_image(PixelLayout::Rgb8, 2, 2));
  // No answer is queued for any of the three commands, so each dialog comes back cancelled.
  EXPECT_EQ(export_image(photo, {{"format", "png"}}).text, R"({"code":"VIEWER_EXPORT_CANCELLED"})");
  EXPECT_EQ(call("export_ico", {{"inputPath", photo}, {"dialogTitle", "Icon"}}).text,
            R"({"code":"VIEWER_EXPORT_CANCELLED"})");
  EXPECT_EQ(call("export_pdf", {{"inputPaths", {photo}}, {"dialogTitle", "PDF"}}).text,
            R"({"code":"VIEWER_EXPORT_CANCELLED"})");
  EXPECT_EQ(testing::file_names_in(dir.path()), std::vector<std::string>{"photo.png"});
}

TEST_F(ExportCommands, AFailedExportLeavesTheFileItWouldReplace) {
  testing::FixturePixels floats = testing::gradient_pixels(4, 3, 3, 32);
  const std::string tiff =
      file("float.tif", testing::encode_image(floats, testing::FixtureFormat::Tiff));
  // Makes sure the fixture really decodes to floating-point samples, since the refusal tested
  // below depends on that.
  ASSERT_EQ(decode_image_file(tiff)->layout, PixelLayout::Rgb32F);
  const std::string old = file("old.png", "the user's own file");
  shell.queue_save_choice(old);
  const auto reply = export_image(tiff, {{"format", "png"}});
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(json::parse(reply.text),
            json({{"code", "VIEWER_EXPORT_FAILED"},
                  {"params", {{"error", "PNG cannot hold floating-point samples"}}}}));
  EXPECT_EQ(testing::read_file(old), "the user's own file");
  // The old file is still there, and no unfinished file lies beside it.
  EXPECT_EQ(testing::file_names_in(dir.path()), (std::vector<std::string>{"float.tif", "old.png"}));

  // A folder where no file can be made: the system's text, nothing left behind.
  shell.queue_save_choice((dir.path() / "missing" / "out.png").string());
  // TIFF can hold these samples, so the failure comes from the missing folder and not from the
  // format.
  const auto nowhere = json::parse(export_image(tiff, {{"format", "tiff"}}).text);
  EXPECT_EQ(nowhere["code"], "VIEWER_EXPORT_FAILED");
  EXPECT_NE(nowhere["params"]["error"].get<std::string>().find("No such file or directory"),
            std::string::npos)
      << nowhere.dump();
}

TEST_F(ExportCommands, AnExportReplacesAnOldFileWithTheModeOfANewOne) {
  const std::string photo = picture("photo.png", make_image(PixelLayout::Rgb8, 20, 20));
  const std::string old = file("old.jpg", "old");
  ASSERT_EQ(::chmod(old.c_str(), 0600), 0);
  // The umask belongs to the whole process, so the old value is kept and put back after the loop.
  // With 027 a new file asked for with mode 0666 gets 0640, which differs from the 0600 of the
  // file being replaced.
  const mode_t before = ::umask(027);
  for (const char* command : {"export_image", "export_ico", "export_pdf"}) {
    shell.queue_save_choice(old);
    json args = {{"dialogTitle", "Save"}};
    if (std::string(command) == "export_pdf") {
      args["inputPaths"] = {photo};
    } else {
      args["inputPath"] = photo;
    }
    // The config is an argument of the image export only.
    if (std::string(command) == "export_image") args["config"] = {{"format", "jpg"}};
    const auto reply = call(command, args);
    ASSERT_TRUE(reply.resolved) << command << ": " << reply.text;
    EXPECT_NE(testing::read_file(old), "old") << command;
    struct stat info {};
    ASSERT_EQ(::stat(old.c_str(), &info), 0);
    // 0640 shows that the result has the mode of a newly made file; writing into the old one or
    // copying its mode would have left 0600.
    EXPECT_EQ(info.st_mode & 0777, 0640u) << command;
    EXPECT_EQ(testing::file_names_in(dir.path()),
              (std::vector<std::string>{"old.jpg", "photo.png"}))
        << command;
    // Back to 0600, so that the next command also has to change the mode to pass.
    ASSERT_EQ(::chmod(old.c_str(), 0600), 0);
  }
  ::umask(before);
  // The PDF export ran last, so its file is the one left, under a name ending in .jpg: the command
  // decides the contents and not the extension.
  EXPECT_TRUE(testing::read_file(old).starts_with("%PDF-1.3"));
}

}  // namespace
}  // namespace tovanel
