// print_photo against a real CUPS: a private cupsd of the test's own, a queue
// on a file device as its default, and the document it delivers read back.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include "fakes/app_with_data.hpp"
#include "platform/print_spooler.hpp"
#include "print/print_job.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_writes.hpp"
#include "support/child_process.hpp"
#include "support/image_fixtures.hpp"
#include "support/pdf_page.hpp"
#include "support/private_cups.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUser = "user@example.com";

bool near(std::array<int, 3> got, std::array<int, 3> want) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(got[c] - want[c]) > 8) return false;
  }
  return true;
}

TEST(CupsPrint, APhotoComesOutOfARealQueueInItsColourAndShape) {
  testing::TempDir folder;
  testing::PrivateCups cups(folder.path());
  ASSERT_TRUE(fs::exists(cups.server())) << "cupsd did not start";
  ASSERT_TRUE(cups.add_default_pdf_queue());
  // libcups reads its server from the environment, once: the server and the
  // connection to it stay with the thread. Forgetting them makes it read
  // this test's server, also when the test runs again in the same process.
  ::setenv("CUPS_SERVER", cups.server().c_str(), 1);
  cupsSetServer(nullptr);

  testing::AppWithData data;
  ASSERT_NO_FATAL_FAILURE(data.sign_in_with_trip_group(kUser));
  const fs::path file = data.home.path() / "p.png";
  testing::write_solid_png(file, 60, 90, {30, 60, 200});
  ASSERT_NO_FATAL_FAILURE(data.add_trip_photo(kUser, "p", file.string()));

  auto spooler = make_cups_spooler();
  AppContext app = data.app.context_with({.print_spooler = spooler.get()});

  for (const bool landscape : {false, true}) {
    fs::remove(cups.output());
    PrintConfig config;
    config.photo_id = "p";
    config.frame_id = "minimal";
    config.filter_id = "none";
    config.border = {0, "#ffffff", 0, 0};
    config.paper_size_id = "kg";
    config.landscape = landscape;
    config.print_safety_margins = PrintSafetyMargins{8, 8, 8, 8};
    const auto printed = print_photo(app, config);
    ASSERT_TRUE(printed) << printed.error();
    for (int i = 0; i < 600 && !(fs::exists(cups.output()) && cups.idle()); ++i) {
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(fs::exists(cups.output()))
        << testing::read_file(folder.path() / "log" / "error_log");
    // The delivered page box follows the request; the picture fills it inside
    // the margins, so it was not turned a second time into a letterbox.
    testing::ChildProcess info({"pdfinfo", cups.output().string()});
    const std::string facts = info.read_all();
    ASSERT_EQ(info.wait(30s), 0);
    double box_width = 0, box_height = 0;
    const std::size_t at = facts.find("Page size:");
    ASSERT_NE(at, std::string::npos) << facts;
    std::istringstream(facts.substr(at + 10)) >> box_width;
    std::istringstream(facts.substr(facts.find(" x ", at) + 3)) >> box_height;
    EXPECT_NEAR(std::max(box_width, box_height) / 72 * 25.4, 152, 1) << facts;
    EXPECT_NEAR(std::min(box_width, box_height) / 72 * 25.4, 102, 1) << facts;
    EXPECT_EQ(box_width > box_height, landscape) << facts;

    const testing::RenderedPage page = testing::render_pdf(cups.output(), 50);
    ASSERT_GT(page.width, 0) << landscape;
    EXPECT_TRUE(near(page.at(page.width / 2, page.height / 2), {30, 60, 200})) << landscape;
    int left = page.width, right = -1, top = page.height, bottom = -1;
    for (int y = 0; y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) {
        if (!near(page.at(x, y), {30, 60, 200})) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    // 8 mm of 102 and 152 on each side: the picture spans most of both.
    EXPECT_GT(right - left, page.width * 3 / 4) << landscape;
    EXPECT_GT(bottom - top, page.height * 3 / 4) << landscape;
    // The outer 5 mm of each side stays paper white.
    for (const auto& [x, y] : {std::pair{page.width / 2, 3},
                               {page.width / 2, page.height - 4},
                               {3, page.height / 2},
                               {page.width - 4, page.height / 2}}) {
      EXPECT_TRUE(near(page.at(x, y), {255, 255, 255})) << landscape << " " << x << "," << y;
    }
  }
  ::unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
  fs::remove(cups.output());
}

}  // namespace
}  // namespace tovanel
