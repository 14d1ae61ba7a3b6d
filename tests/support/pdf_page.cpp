/*
 * Has pdftoppm write the page as a binary PPM into a temporary folder, then splits that file into
 * its text header and the raw RGB bytes after it.
 */
#include "support/pdf_page.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace tovanel::testing {

RenderedPage render_pdf(const std::filesystem::path& pdf, int dpi) {
  TempDir out;
  ChildProcess child({"pdftoppm", "-r", std::to_string(dpi), "-singlefile", pdf.string(),
                      (out.path() / "page").string()});
  EXPECT_EQ(child.wait(std::chrono::seconds(60)), 0);
  const std::string ppm = read_file(out.path() / "page.ppm");
  std::istringstream in(ppm);
  std::string magic;
  RenderedPage page;
  int max = 0;
  in >> magic >> page.width >> page.height >> max;
  // One whitespace byte ends the header. Reading on with >> could swallow first pixels that happen
  // to equal a blank.
  in.get();
  if (in) page.rgb = ppm.substr(static_cast<std::size_t>(in.tellg()));
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(page.rgb.size(), std::size_t(page.width) * page.height * 3);
  return page;
}

}  // namespace tovanel::testing
