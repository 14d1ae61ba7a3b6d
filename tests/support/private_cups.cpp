/*
 * Writes a complete cupsd configuration into the test's folder, starts the daemon on it and waits
 * for its socket to appear. The client commands run afterwards reach this daemon through env(),
 * which names that socket. The queue has to be added before jobs can go to a default printer, and
 * idle() then tells when they are done.
 */
#include "support/private_cups.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace tovanel::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

PrivateCups::PrivateCups(const fs::path& folder) : folder_(folder) {
  for (const char* sub : {"root", "spool", "tmp", "cache", "state", "log", "out"}) {
    fs::create_directories(folder / sub);
    fs::permissions(folder / sub, fs::perms::all);
  }
  // Others may enter and read the folder itself but not write to it, unlike the subfolders above.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  socket_ = (folder / "cups.sock").string();
  write_file(folder / "cupsd.conf", "Listen " + socket_ +
                                        "\nWebInterface No\nBrowsing No\n"
                                        "<Location />\n  Order allow,deny\n"
                                        "  Allow all\n</Location>\n");
  const std::string at = folder.string();
  write_file(folder / "cups-files.conf",
             "ServerRoot " + at + "/root\nRequestRoot " + at + "/spool\nTempDir " + at +
                 "/tmp\nCacheDir " + at + "/cache\nStateDir " + at + "/state\nErrorLog " + at +
                 "/log/error_log\nAccessLog " + at + "/log/access_log\nPageLog " + at +
                 "/log/page_log\nFileDevice Yes\n");
  // With -f cupsd does not detach, so the process held in daemon_ is the server itself.
  daemon_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/sbin/cupsd", "-f", "-c", (folder / "cupsd.conf").string(),
                               "-s", (folder / "cups-files.conf").string()});
  // A minute, a safety net for a loaded machine: a daemon that listens ends the wait.
  for (int i = 0; i < 1200 && !fs::exists(socket_); ++i) std::this_thread::sleep_for(50ms);
}

bool PrivateCups::add_default_pdf_queue() const {
  std::string ppd = read_file("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
  const auto level = ppd.find("*LanguageLevel");
  if (level == std::string::npos) return false;
  // The fields are source type, result type, cost and program; "-" means that no further filter
  // runs and the PDF passes as it is.
  ppd.insert(level, "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n");
  const fs::path description = folder_ / "queue.ppd";
  write_file(description, ppd);
  auto lpadmin = [&](std::vector<std::string> argv) {
    ChildProcess child(std::move(argv), env());
    return child.wait(60s) == 0;
  };
  // The file: device is accepted because of FileDevice Yes in cups-files.conf. -E must follow -p:
  // there it enables the queue, while before it would ask for encryption. The default is set
  // second, since the queue must exist by then.
  return lpadmin({"lpadmin", "-p", "PDF", "-v", "file:" + output().string(), "-E", "-P",
                  description.string()}) &&
         lpadmin({"lpadmin", "-d", "PDF"});
}

bool PrivateCups::idle() const {
  ChildProcess lpstat({"lpstat", "-o"}, env());
  const std::string pending = lpstat.read_all();
  // Empty output alone proves nothing, as an lpstat that fails may list no jobs either.
  return lpstat.wait(30s) == 0 && pending.empty();
}

}  // namespace tovanel::testing
