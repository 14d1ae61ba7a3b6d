/*
 * Runs a caller's writer on a temporary file and puts the result in place of the target only after
 * the writer succeeds.
 */
#include "export/replacing_write.hpp"

#include "common/failure_of.hpp"
#include "common/pending_file.hpp"
#include "common/result.hpp"

namespace tovanel {

Result<void, std::string> write_replacing(const std::filesystem::path& target,
                                          const FileWriter& write) {
  // A bare file name has an empty parent path, so the current folder is used.
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  auto pending = TRY(PendingFile::create(folder, target.filename().native(), 0666));
  if (auto written = write(pending.fd()); !written) return written;
  return pending.commit(target);
}

}  // namespace tovanel
