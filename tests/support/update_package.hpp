#pragma once
// Update packages as the tests make them: minisign keys and signatures from the
// minisign tool, and tar archives of any shape, good or hostile.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tovanel::testing {

struct MinisignKeys {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  std::string public_base64;  // the public-key file in base64, as the program keeps it
};

// A new key pair without a password, in `folder`.
MinisignKeys make_minisign_keys(const std::filesystem::path& folder, const std::string& name);

// The signature file's text for `file`; `legacy` makes the old "Ed" form.
std::string minisign_signature(const MinisignKeys& keys, const std::filesystem::path& file,
                               const std::string& trusted_comment, bool legacy = false);

std::string base64_text(const std::string& bytes);

struct TarEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, Fifo };
  std::string name;
  std::string content{};
  Kind kind = Kind::File;
  std::string target{};  // of a link
  mode_t mode = 0644;
};

// A gzip-compressed tar archive holding `entries`, in that order.
void write_tar_gz(const std::filesystem::path& archive, const std::vector<TarEntry>& entries);

}  // namespace tovanel::testing
