#pragma once
// A CUPS of the test's own: cupsd in the foreground on a local socket,
// everything it keeps inside a folder of the test, with one file-device queue
// as its default.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/child_process.hpp"

namespace tovanel::testing {

class PrivateCups {
 public:
  // Filters run as an unprivileged user when the test is root, so the folders
  // are open to everyone.
  explicit PrivateCups(const std::filesystem::path& folder);

  // The socket; it exists only once cupsd has started.
  const std::string& server() const { return socket_; }
  // Where the default queue writes each document it delivers.
  std::filesystem::path output() const { return folder_ / "out" / "job.pdf"; }
  std::map<std::string, std::string> env() const { return {{"CUPS_SERVER", socket_}}; }

  // Adds the queue "PDF" on output() and makes it the default: cups-pdf's own
  // description (custom paper sizes, 300 dpi), delivering the PDF after CUPS's
  // page set-up instead of handing PostScript to cups-pdf. False when lpadmin fails.
  bool add_default_pdf_queue() const;

  // True once no job is left pending or printing.
  bool idle() const;

 private:
  std::filesystem::path folder_;
  std::string socket_;
  std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace tovanel::testing
