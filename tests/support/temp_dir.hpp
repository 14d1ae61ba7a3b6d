#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tovanel::testing {

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);
// The names of the entries right inside `folder`, sorted.
std::vector<std::string> file_names_in(const std::filesystem::path& folder);

}  // namespace tovanel::testing
