// The print commands as Print Studio reaches them through the dispatcher,
// with a recording spooler for the printer, the recording shell answering
// save dialogs and the recording opener standing for the PDF viewer.
#include "print/print_outputs.hpp"
#include "common/result.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/app_with_data.hpp"
#include "fakes/reply_log.hpp"
#include "imaging/image_decoding.hpp"
#include "print/print_job.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/db/user_records.hpp"
#include "support/db_fixture.hpp"
#include "support/image_fixtures.hpp"
#include "support/pdf_page.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RecordingSpooler;
using testing::ReplyLog;

constexpr const char* kUser = "user@example.com";

// Continues one character after the start of each match, so overlapping matches count too.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The first page's MediaBox width and height, in points.
std::pair<double, double> media_box(const std::string& pdf) {
  // The bracket is looked for from the key onwards, so that an array earlier in the file is not
  // taken for the box. The result is the difference of the corners, which also holds for a box
  // that does not start at 0,0.
  const std::size_t at = pdf.find("/MediaBox");
  const std::size_t open = pdf.find('[', at);
  std::istringstream numbers(pdf.substr(open + 1, pdf.find(']', open) - open - 1));
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  numbers >> x0 >> y0 >> x1 >> y1;
  return {x1 - x0, y1 - y0};
}

// Where the page's one image is drawn: width, height, x, y in points.
std::array<double, 4> image_placement(const std::string& pdf) {
  // Matches a PDF matrix without rotation or skew. An image is drawn as a unit square, so the two
  // scale factors are its width and height in points, and the last two numbers are its lower left
  // corner.
  static const std::regex cm(R"(([-\d.]+) 0 0 ([-\d.]+) ([-\d.]+) ([-\d.]+) cm)");
  std::smatch match;
  // Without a match the result is four zeros, which makes the caller's comparisons fail instead of
  // throwing.
  if (!std::regex_search(pdf, match, cm)) return {};
  return {std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4])};
}

// A PDF point is 1/72 inch.
double mm(double points) {
  return points / 72.0 * 25.4;
}

// Runs the real command table against an app with recording fakes, a signed-in user and one photo.
// The order of the members matters: the dispatcher, shell and spooler all refer into `data`, so
// `data` has to be built first and destroyed last.
struct PrintOutputs : ::testing::Test {
  testing::AppWithData data;
  testing::TempDir tmp;
  Dispatcher dispatcher{data.app.context, command_table()};
  testing::RecordingShell& shell = data.app.shell;
  RecordingSpooler& spooler = data.app.print_spooler;

  void SetUp() override {
    // Sends the commands' temporary files to a folder of this test's own, where they can be
    // counted and their paths checked.
    data.app.env.set("TMPDIR", tmp.path().string());
    // A fatal failure inside a helper only leaves that helper; the macro ends the set-up as well.
    ASSERT_NO_FATAL_FAILURE(data.sign_in_with_trip_group(kUser));
    add_photo("p", {200, 40, 30});
  }

  // The picture has one colour throughout, so a pixel sampled from a rendered page tells picture
  // from paper. The file is named after the photo's id.
  void add_photo(const std::string& id, std::array<std::uint8_t, 3> colour) {
    const fs::path file = data.home.path() / (id + ".png");
    testing::write_solid_png(file, 60, 90, colour);
    data.add_trip_photo(kUser, id, file.string());
  }

  // A request without border or effects, so the photo's colour reaches the page unchanged. Margins
  // and quality are left out, which gives 1 mm on each side and normal quality unless a test adds
  // them.
  static json config(std::string photo = "p", std::string paper = "kg") {
    return {
        {"photoId", photo},
        {"frameId", "minimal"},
        {"filterId", "none"},
        {"grainIntensity", 0},
        {"vignetteIntensity", 0},
        {"border",
         {{"thicknessMm", 0}, {"color", "#ffffff"}, {"innerMarginMm", 0}, {"cornerRadiusPx", 0}}},
        {"paperSizeId", paper},
        {"caption", ""},
        {"landscape", false}};
  }

  // Goes through the dispatcher as the page does, so the reading of the arguments and the reply's
  // text are tested along with the command.
  ReplyLog::Reply call(std::string name, json args) {
    return testing::call_once(dispatcher, CommandCall{std::move(name), std::move(args), "main"});
  }

  // Returns the phases of the whole test so far. A test that prints several times has to cut off
  // the earlier ones itself.
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const auto& event : shell.events_named("print-progress")) {
      out.push_back(json::parse(event.payload).at("phase").get<std::string>());
    }
    return out;
  }

  std::vector<std::string> temporary_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

using Phases = std::vector<std::string>;

TEST_F(PrintOutputs, APrintGoesToTheDefaultPrinterAsOnePdfPage) {
  json request = config();
  // The same margins as in the worked example of the placement tests, so the device rectangle
  // below is known beforehand.
  request["printSafetyMargins"] = {{"topMm", 1}, {"rightMm", 5}, {"bottomMm", 1}, {"leftMm", 2}};
  const auto reply = call("print_photo", {{"config", request}});
  EXPECT_TRUE(reply.resolved) << reply.text;
  // A command with no value to return still answers with JSON, a null.
  EXPECT_EQ(reply.text, "null");
  EXPECT_EQ(phases(), (Phases{"rendering", "preparing", "transmitting", "done"}));
  // The paper is first asked for by size, in hundredths of a millimetre. The spooler knows none
  // here, so a custom name is built from the millimetres and looked up before the job is made with
  // it.
  EXPECT_EQ(spooler.log(),
            (std::vector<std::string>{
                "open_default", "media_by_size 10200x15200",
                "media_by_name custom_102x152mm_102x152mm", "create_job Myrtel Print",
                "start_document 7 Myrtel Print application/pdf", "write_data", "finish_document"}));
  const auto options = spooler.job_options();
  // Ends the test before the index below could run past the list.
  ASSERT_GE(options.size(), 2u);
  EXPECT_EQ(options[1], (SpoolerOption{"media", "custom_102x152mm_102x152mm"}));

  const auto bytes = spooler.document();
  const std::string pdf(bytes.begin(), bytes.end());
  EXPECT_TRUE(pdf.starts_with("%PDF-1.3"));
  EXPECT_NE(pdf.find("/Title (Myrtel Print)"), std::string::npos);
  const auto [width, height] = media_box(pdf);
  EXPECT_NEAR(mm(width), 102, 0.01);
  EXPECT_NEAR(mm(height), 152, 0.01);
  // The device rectangle 24/62/1122/1671 at 300 dpi, from the top-left edge.
  const auto [w, h, x, y] = image_placement(pdf);
  // The placement has passed through whole device dots, so the expected values start from the
  // rounded rectangle and not from millimetres.
  EXPECT_NEAR(w, 1122 * 72.0 / 300, 0.01);
  EXPECT_NEAR(h, 1671 * 72.0 / 300, 0.01);
  EXPECT_NEAR(x, 24 * 72.0 / 300, 0.01);
  // PDF measures y upwards from the bottom edge, the device rectangle downwards from the top. The
  // picture's lower edge is 62 + 1671 = 1733 dots down, 415.92 points, which leaves about 14.95 of
  // the page's 430.87.
  EXPECT_NEAR(y, height - (62 + 1671) * 72.0 / 300, 0.01);
}

TEST_F(PrintOutputs, ThePrintersPaperResolutionAndStripsAreUsed) {
  // This paper matches by size, so its own name is used instead of a custom one. Its strips are 3
  // mm at the sides and 5 mm at the top and bottom.
  spooler.add_media({"na_index-4x6_4x6in", 10200, 15200, 300, 500, 300, 500});
  spooler.set_resolution(SpoolerResolution{600, 600});
  json request = config();
  request["landscape"] = true;
  request["printQuality"] = "draft";
  ASSERT_TRUE(call("print_photo", {{"config", request}}).resolved);
  // The paper is looked up by its upright size even for a landscape print; the turn shows in the
  // orientation option and in the page box.
  EXPECT_EQ(spooler.log()[1], "media_by_size 10200x15200");  // sides not swapped
  const auto options = spooler.job_options();
  EXPECT_EQ(options[0], (SpoolerOption{"orientation-requested", "4"}));
  EXPECT_EQ(options[1], (SpoolerOption{"media", "na_index-4x6_4x6in"}));
  EXPECT_EQ(options[4], (SpoolerOption{"print-quality", "3"}));
  const auto bytes = spooler.document();
  const std::string pdf(bytes.begin(), bytes.end());
  const auto [width, height] = media_box(pdf);
  EXPECT_NEAR(mm(width), 152, 0.01);
  // The landscape page image (1795 x 1205) is centred across: 1 + 0.52 mm
  // from the left edge, 36 dots at 600 dpi, the strip (71 dots) taken off
  // for the printer and counted back in for the page.
  EXPECT_NEAR(image_placement(pdf)[2], 36 * 72.0 / 600, 0.01);
}

TEST_F(PrintOutputs, FailuresStopAtTheirStepAndNeverSendDone) {
  // Each row breaks the spooler at one step. Before a job exists, or when the job is refused,
  // there is nothing to cancel; once it has been created, each later failure has to end with the
  // job cancelled, or it would stay in the queue.
  const struct {
    std::function<void(RecordingSpooler&)> set_up;
    std::string text;
    Phases phases;
    std::string last_call;
  } cases[] = {
      {[](RecordingSpooler& s) { s.set_no_default(); },
       R"({"code":"PRINT_NO_DEFAULT_PRINTER"})",
       {"rendering", "preparing"},
       "open_default"},
      {[](RecordingSpooler& s) { s.set_unavailable("Not Found"); },
       R"({"code":"PRINT_PRINTER_OPEN_FAILED","params":{"error":"Not Found"}})",
       {"rendering", "preparing"},
       "open_default"},
      {[](RecordingSpooler& s) { s.refuse_job("server-error-busy"); },
       R"({"code":"PRINT_JOB_CREATE_FAILED","params":{"error":"server-error-busy"}})",
       {"rendering", "preparing", "transmitting"},
       "create_job Myrtel Print"},
      {[](RecordingSpooler& s) { s.fail_at(RecordingSpooler::Step::StartDocument); },
       R"({"code":"PRINT_DOCUMENT_START_FAILED"})",
       {"rendering", "preparing", "transmitting"},
       "cancel_job 7"},
      {[](RecordingSpooler& s) { s.fail_at(RecordingSpooler::Step::WriteData); },
       R"({"code":"PRINT_DATA_SEND_FAILED"})",
       {"rendering", "preparing", "transmitting"},
       "cancel_job 7"},
      {[](RecordingSpooler& s) { s.fail_at(RecordingSpooler::Step::FinishDocument); },
       R"({"code":"PRINT_DOCUMENT_FINISH_FAILED"})",
       {"rendering", "preparing", "transmitting"},
       "cancel_job 7"},
  };
  for (const auto& c : cases) {
    // The rows share one spooler, so the failure and log of the row before have to go first.
    spooler.reset();
    c.set_up(spooler);
    // The shell keeps the events of earlier rows. Their number is noted here, and that many are
    // cut from the front below.
    const std::size_t before = shell.events_named("print-progress").size();
    const auto reply = call("print_photo", {{"config", config()}});
    EXPECT_FALSE(reply.resolved) << c.text;
    EXPECT_EQ(reply.text, c.text);
    Phases seen = phases();
    seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(seen, c.phases) << c.text;
    EXPECT_EQ(spooler.log().back(), c.last_call) << c.text;
  }
}

TEST_F(PrintOutputs, ARenderingFailureIsPassedOnAfterRenderingAlone) {
  for (const char* command : {"print_photo", "print_to_pdf"}) {
    const std::size_t before = shell.events_named("print-progress").size();
    const auto reply = call(command, {{"config", config("missing")}});
    EXPECT_FALSE(reply.resolved);
    EXPECT_EQ(reply.text, R"({"code":"PRINT_PHOTO_NOT_FOUND","params":{"photoId":"missing"}})");
    // Just one more event, "rendering": the failure comes before either command moves on to its
    // next phase.
    EXPECT_EQ(shell.events_named("print-progress").size(), before + 1) << command;
  }
  // Rendering comes first, so a photo that cannot be found never leads to the printer being
  // opened, nor to a file in the temporary folder.
  EXPECT_TRUE(spooler.log().empty());
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(PrintOutputs, APrintWaitingOnThePrinterHoldsUpNoOtherCommand) {
  // Makes the printer keep the print command waiting until release() below.
  spooler.hold();
  ReplyLog printing;
  // Handed over without waiting for the reply, which goes to `printing`. A call that waited here
  // would never return, since the release comes later in this same thread.
  dispatcher.handle(CommandCall{"print_photo", {{"config", config()}}, "main"},
                    printing.responder());
  // The second event is "preparing", so the print has got as far as the printer by now. Without
  // this wait the other command could be answered before the print was in anyone's way, and the
  // test would show nothing.
  ASSERT_TRUE(shell.wait_for_events("print-progress", 2));
  const auto other = testing::call_once(
      dispatcher, CommandCall{"screensaver_active", json::object(), "screensaver-0"});
  EXPECT_TRUE(other.resolved);
  // Still unanswered, so the other command did finish during the wait and not after it.
  EXPECT_TRUE(printing.replies().empty());
  spooler.release();
  const auto done = printing.wait_for(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].resolved) << done[0].text;
}

TEST_F(PrintOutputs, APdfOfThePrintOpensFromTheTemporaryFolder) {
  json request = config();
  request["printSafetyMargins"] = {{"topMm", 1}, {"rightMm", 5}, {"bottomMm", 1}, {"leftMm", 2}};
  const auto reply = call("print_to_pdf", {{"config", request}});
  ASSERT_TRUE(reply.resolved) << reply.text;
  // The reply is a JSON string, so it is parsed to get the path without quotes and escapes.
  const fs::path path = json::parse(reply.text).get<std::string>();
  EXPECT_EQ(path.parent_path(), tmp.path());
  EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(tovanel_print_\d+\.pdf)")));
  EXPECT_EQ(data.app.opener.opened(), std::vector<std::string>{path.string()});
  // There is no "preparing" phase, as no printer is opened for a PDF.
  EXPECT_EQ(phases(), (Phases{"rendering", "transmitting", "done"}));
  struct stat facts {};
  ASSERT_EQ(::stat(path.c_str(), &facts), 0);
  // The mask drops the file type bits. The temporary folder may be shared with other users, so the
  // file is for its owner alone.
  EXPECT_EQ(facts.st_mode & 0777, 0600u);

  const std::string pdf = testing::read_file(path);
  EXPECT_TRUE(pdf.starts_with("%PDF-1.3"));
  EXPECT_EQ(pdf.find("/OCProperties"), std::string::npos);
  EXPECT_NE(pdf.find("/Title (Myrtel Print)"), std::string::npos);
  const auto [width, height] = media_box(pdf);
  EXPECT_NEAR(mm(width), 102, 0.01);
  EXPECT_NEAR(mm(height), 152, 0.01);
  const auto [w, h, x, y] = image_placement(pdf);
  EXPECT_NEAR(mm(x), 2, 0.01);
  // Measured from the bottom: the 1 mm margin and the 4.24 mm from centring. Unlike the printed
  // page, this one is placed without rounding to printer dots.
  EXPECT_NEAR(mm(y), 5.24, 0.01);
  EXPECT_NEAR(mm(w), 95, 0.01);
  EXPECT_NEAR(mm(h), 141.51, 0.01);
  EXPECT_NE(pdf.find("/Width 1205"), std::string::npos);
  // The page image keeps its 1205 pixels and is scaled into 95 mm, which makes about 322 dpi
  // instead of the 300 it was made for.
  EXPECT_NEAR(1205 / (mm(w) / 25.4), 322.18, 0.01);
  spooler.set_no_default();
  // The log is empty because making the PDF asked nothing of the spooler.
  EXPECT_TRUE(spooler.log().empty());
}

TEST_F(PrintOutputs, CutCornersPrintAsPaperWhite) {
  json request = config();
  // Counted in pixels of the page image, 1205 across 100 printable millimetres, so 40 is about 3.3
  // mm.
  request["border"]["cornerRadiusPx"] = 40;
  const auto reply = call("print_to_pdf", {{"config", request}});
  ASSERT_TRUE(reply.resolved) << reply.text;
  // The printer gets the same page.
  ASSERT_TRUE(call("print_photo", {{"config", request}}).resolved);
  // The renderer reads from a path, so the bytes sent to the printer are written to a file first.
  // Both pages then go through the same checks.
  const fs::path printed = tmp.path() / "printed.pdf";
  const auto bytes = spooler.document();
  testing::write_file(printed, std::string(bytes.begin(), bytes.end()));
  for (const fs::path& pdf : {fs::path(json::parse(reply.text).get<std::string>()), printed}) {
    // At 254 dpi a millimetre is 10 pixels: the page image starts 1 mm from
    // the left and 1.52 mm from the top (centred down), its corners cut
    // 40 page pixels (3.3 mm) deep.
    const testing::RenderedPage page = testing::render_pdf(pdf, 254);
    // A 102 mm page is about 1020 pixels wide at this resolution. A failed or much smaller
    // rendering stops here, before pixels are read from it.
    ASSERT_GT(page.width, 1000);
    const auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
      for (int c = 0; c < 3; ++c) {
        if (std::abs(got[c] - want[c]) > 6) return false;
      }
      return true;
    };
    EXPECT_TRUE(near(page.at(page.width / 2, page.height / 2), {200, 40, 30})) << pdf;
    // This pixel is 0.2 mm inside the image's corner on both sides, well within the part that is
    // cut away.
    EXPECT_TRUE(near(page.at(12, 17), {255, 255, 255})) << pdf;  // a cut corner
    // Some 5 mm across and 4.5 mm down into the image, beyond the reach of the cut.
    EXPECT_TRUE(near(page.at(60, 60), {200, 40, 30})) << pdf;
    EXPECT_TRUE(near(page.at(3, page.height / 2), {255, 255, 255})) << pdf;  // the margin
    EXPECT_TRUE(near(page.at(40, page.height / 2), {200, 40, 30})) << pdf;
  }
}

TEST_F(PrintOutputs, AFailedOpenKeepsThePdfAndSaysSo) {
  data.app.opener.fail_with("xdg-open: no handler");
  const auto reply = call("print_to_pdf", {{"config", config()}});
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.text,
            R"({"code":"PRINT_PDF_OPEN_FAILED","params":{"error":"xdg-open: no handler"}})");
  // The file has been written by then, so "transmitting" was sent, but "done" waits for the viewer
  // to open.
  EXPECT_EQ(phases(), (Phases{"rendering", "transmitting"}));
  // The finished PDF stays in the folder although the command reports an error.
  EXPECT_EQ(temporary_files().size(), 1u);
}

TEST(PrintTemporaryFiles, AreNewFilesDrawnAgainWhenTakenAndRemovedWhenWritingFails) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "t_5.pdf", "someone else's");
  // Both draws of 5 meet the existing file, 9 is free, and 11 is left for the second call. The
  // index is shared by reference, so that call goes on where the first one stopped.
  std::vector<std::uint32_t> numbers = {5, 5, 9, 11};
  std::size_t next = 0;
  const RandomNumber random = [&] { return numbers[next++]; };
  const auto written = write_new_temporary_file(dir.path(), "t_", ".pdf", random, [](int fd) {
    return ::write(fd, "new", 3) == 3 ? Result<void, std::string>()
                                      : std::unexpected(std::string("short"));
  });
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, dir.path() / "t_9.pdf");
  // The taken file was neither opened for writing nor emptied while a free name was sought.
  EXPECT_EQ(testing::read_file(dir.path() / "t_5.pdf"), "someone else's");
  EXPECT_EQ(testing::read_file(*written), "new");

  const auto failed = write_new_temporary_file(dir.path(), "t_", ".pdf", random, [](int fd) {
    // Part of the content is already on disk when the writer fails. The half-written t_11.pdf has
    // to be removed, and the writer's own error is what the caller gets.
    EXPECT_EQ(::write(fd, "part", 4), 4);
    return Result<void, std::string>(std::unexpected(std::string("disk full")));
  });
  EXPECT_EQ(failed.error(), "disk full");
  EXPECT_FALSE(fs::exists(dir.path() / "t_11.pdf"));
}

TEST_F(PrintOutputs, TheTestPatternHasItsTicksAndTexts) {
  const auto reply = call("print_test_pattern", {{"paperSizeId", "a4"}, {"landscape", true}});
  ASSERT_TRUE(reply.resolved) << reply.text;
  const fs::path path = json::parse(reply.text).get<std::string>();
  EXPECT_TRUE(
      std::regex_match(path.filename().string(), std::regex(R"(tovanel_test_pattern_\d+\.pdf)")));
  EXPECT_EQ(data.app.opener.opened(), std::vector<std::string>{path.string()});
  // The test pattern reports no progress, unlike the two print commands.
  EXPECT_TRUE(phases().empty());
  const std::string pdf = testing::read_file(path);
  EXPECT_NE(pdf.find("/Title (Myrtel Printer Margin Test Pattern)"), std::string::npos);
  const auto [width, height] = media_box(pdf);
  EXPECT_NEAR(mm(width), 297, 0.01);
  EXPECT_NEAR(mm(height), 210, 0.01);
  // Each tick is one move and one line, so the two counts have to agree. 248 is eight times the 31
  // stroke colours counted below, which fits ticks at both ends of four edges.
  EXPECT_EQ(count_of(pdf, " m\n"), 248u);
  EXPECT_EQ(count_of(pdf, " l\n"), 248u);
  EXPECT_EQ(count_of(pdf, "/BaseFont /Helvetica-Bold"), 1u);
  EXPECT_NE(pdf.find("(Myrtel Printer Margin Test) Tj"), std::string::npos);
  // Parentheses delimit a PDF string, so those within the text are written as octal escapes: \050
  // opens and \051 closes.
  EXPECT_NE(pdf.find("(Measure first visible tick from each edge \\050mm\\051) Tj"),
            std::string::npos);
  EXPECT_EQ(count_of(pdf, " RG\n"), 31u);
  EXPECT_NE(pdf.find("0.6 0 0 RG"), std::string::npos);
  EXPECT_NE(pdf.find("1.6 w"), std::string::npos);

  // An unknown paper id falls back to the kg sheet, 102 by 152 mm, and the orientation still
  // applies to it.
  for (const auto& [landscape, w, h] : {std::tuple{false, 102.0, 152.0}, {true, 152.0, 102.0}}) {
    const auto unknown =
        call("print_test_pattern", {{"paperSizeId", "poster"}, {"landscape", landscape}});
    ASSERT_TRUE(unknown.resolved) << unknown.text;
    const auto box = media_box(testing::read_file(json::parse(unknown.text).get<std::string>()));
    EXPECT_NEAR(mm(box.first), w, 0.01);
    EXPECT_NEAR(mm(box.second), h, 0.01);
  }
}

TEST_F(PrintOutputs, TheTestPatternsTicksLieOnTheEdges) {
  const auto reply = call("print_test_pattern", {{"paperSizeId", "kg"}, {"landscape", false}});
  ASSERT_TRUE(reply.resolved) << reply.text;
  // At 254 dpi a millimetre is 10 pixels. Along the left edge, i mm below
  // the top, the ticks are 12 mm long at 20, 7 mm at 25, 4 mm at 21; the top
  // edge's own ticks end 12 mm down, and the edge's middle carries none.
  const testing::RenderedPage page =
      testing::render_pdf(json::parse(reply.text).get<std::string>(), 254);
  // Two channels are looked at because some ticks are dark red: their red stays fairly high, while
  // their green drops. The limit of 230 also catches pixels that a thin line covers only in part.
  const auto dark = [&](int x, int y) {
    const auto p = page.at(x, y);
    return p[0] < 230 || p[1] < 230;
  };
  // Each row is ten times its millimetre. The last dark pixel is taken 0.5 mm before the tick's
  // end and the light one 0.5 mm after it: the 12 mm tick ends at pixel 120, so 115 is dark and
  // 125 is paper.
  const struct {
    int row;
    int last_dark;  // pixels from the left edge
  } ticks[] = {{200, 115}, {250, 65}, {210, 35}};
  for (const auto& t : ticks) {
    EXPECT_TRUE(dark(1, t.row)) << t.row;
    EXPECT_TRUE(dark(t.last_dark, t.row)) << t.row;
    EXPECT_FALSE(dark(t.last_dark + 10, t.row)) << t.row;
  }
  EXPECT_TRUE(dark(1, page.height - 1));               // i = 0 at the bottom edge
  EXPECT_TRUE(dark(page.width - 2, page.height - 1));  // and in the bottom-right corner
  // Halfway down, 76 mm from either end, the left edge has no tick.
  EXPECT_FALSE(dark(1, page.height / 2));
}

// The density of a JPEG's JFIF header as "unit XxY" (unit 1: dots per inch),
// or what is found instead of the header.
std::string jfif_density(const std::string& file) {
  // A plain char may be signed, and a byte above 127 would then turn negative and spoil the sums
  // below.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(file[at]); };
  // The length is checked first, since bytes up to index 17 are read. The name is compared with
  // its closing zero, which needs the explicit length of 5; otherwise the string would end before
  // it.
  if (file.size() < 18 || file.compare(0, 4, "\xFF\xD8\xFF\xE0") != 0 ||
      file.compare(6, 5, std::string("JFIF\0", 5)) != 0) {
    return "no JFIF header";
  }
  // The densities are stored with the high byte first: 300 is 1 * 256 + 44.
  return std::to_string(byte(13)) + " " + std::to_string(byte(14) << 8 | byte(15)) + "x" +
         std::to_string(byte(16) << 8 | byte(17));
}

TEST_F(PrintOutputs, ThePrintImageIsSavedAsJpegUnderAJpegName) {
  testing::TempDir out;
  // Another extension is replaced, a missing one added, and a JPEG extension kept in whatever case
  // it was typed. With "d.tar.gz" only the last extension changes.
  const struct {
    const char* chosen;
    const char* saved;
  } cases[] = {{"a.png", "a.jpg"}, {"b", "b.jpg"}, {"c.JPEG", "c.JPEG"}, {"d.tar.gz", "d.tar.jpg"}};
  for (const auto& c : cases) {
    // The answer has to be queued before the call, because the command asks for it while it runs.
    shell.queue_save_choice((out.path() / c.chosen).string());
    const auto reply =
        call("export_print_image", {{"config", config()}, {"dialogTitle", "Export JPEG"}});
    ASSERT_TRUE(reply.resolved) << reply.text;
    const fs::path saved = out.path() / c.saved;
    // The reply gives the name really written, not the one chosen in the dialog.
    EXPECT_EQ(json::parse(reply.text), (json{{"savedPath", saved.string()}})) << c.chosen;
    auto back = decode_image_file(saved);
    ASSERT_TRUE(back) << c.chosen;
    EXPECT_EQ(back->width, 1205u);
    EXPECT_EQ(back->layout, PixelLayout::Rgb8);
    // The file carries the 300 dpi it was rendered for, so other programs can print it at its true
    // size.
    EXPECT_EQ(jfif_density(testing::read_file(saved)), "1 300x300") << c.chosen;
  }
  // One dialog for each export: a changed name is not asked about again while no file has it.
  EXPECT_EQ(shell.save_requests().size(), 4u);
  const FileDialogRequest asked = shell.save_requests().front();
  EXPECT_EQ(asked.title, "Export JPEG");
  // The photo's name; the folder is the shell's to choose.
  EXPECT_EQ(asked.default_name, "p_print.jpg");
  EXPECT_EQ(asked.folder, "");
  EXPECT_EQ(asked.filter, (FileTypeFilter{"JPEG", {"jpg", "jpeg"}}));
  EXPECT_TRUE(phases().empty());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A folder is listed in no particular order. The full list also shows that nothing was left
  // under the chosen names and no temporary file remains.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", "c.JPEG", "d.tar.jpg"}));
}

TEST_F(PrintOutputs, AJpegBehindTheChangedNameIsAskedAboutAgain) {
  testing::TempDir out;
  const fs::path existing = out.path() / "x.jpg";
  testing::write_file(existing, "old picture");
  // A second name for the old file: replacing it must not write into it.
  fs::create_hard_link(existing, out.path() / "kept");

  // The dialog could ask about replacing x.png only, but the export would write x.jpg, which
  // exists. So a second dialog has to ask about the real name, and the next answer cancels that
  // one.
  shell.queue_save_choice((out.path() / "x.png").string());
  shell.queue_save_choice(std::nullopt);
  EXPECT_EQ(call("export_print_image", {{"config", config()}, {"dialogTitle", "T"}}).text,
            "cancelled");
  ASSERT_EQ(shell.save_requests().size(), 2u);
  EXPECT_EQ(shell.save_requests()[1].default_name, "x.jpg");
  // The second dialog starts in the folder the user had just chosen, whereas the first leaves the
  // folder to the shell.
  EXPECT_EQ(shell.save_requests()[1].folder, out.path().string());
  EXPECT_EQ(testing::read_file(existing), "old picture");

  // Confirmed in the dialog: replaced by a complete file.
  shell.queue_save_choice((out.path() / "x.png").string());
  shell.queue_save_choice(existing.string());
  const auto reply = call("export_print_image", {{"config", config()}, {"dialogTitle", "T"}});
  ASSERT_TRUE(reply.resolved) << reply.text;
  // Two more dialogs for this export. Picking x.jpg itself needs no further change of name, so the
  // second answer settles it and no third dialog follows.
  EXPECT_EQ(shell.save_requests().size(), 4u);
  EXPECT_TRUE(decode_image_file(existing));
  EXPECT_EQ(testing::read_file(out.path() / "kept"), "old picture");
  EXPECT_FALSE(fs::exists(out.path() / "x.png"));
}

TEST_F(PrintOutputs, ACancelledOrForeignAnswerWritesNothing) {
  testing::TempDir out;
  shell.queue_save_choice(std::nullopt);
  EXPECT_EQ(call("export_print_image", {{"config", config()}, {"dialogTitle", "T"}}).text,
            "cancelled");
  // The answer is not a path on this machine, so it is refused with its own text instead of being
  // taken as a relative file name.
  shell.queue_save_choice("sftp:host/x.jpg");
  EXPECT_EQ(call("export_print_image", {{"config", config()}, {"dialogTitle", "T"}}).text,
            "unsupported path type");
  // A rendering failure shows no dialog at all.
  const auto missing =
      call("export_print_image", {{"config", config("missing")}, {"dialogTitle", "T"}});
  EXPECT_EQ(missing.text, R"({"code":"PRINT_PHOTO_NOT_FOUND","params":{"photoId":"missing"}})");
  // Still the two dialogs from above: the picture is rendered before the user is asked, so nobody
  // picks a name for an image that cannot be made.
  EXPECT_EQ(shell.save_requests().size(), 2u);
  EXPECT_TRUE(fs::is_empty(out.path()));
}

}  // namespace
}  // namespace tovanel
