/*
 * Gives tests a folder of their own for as long as a TempDir lives, and small helpers that read,
 * write and list files whole.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tovanel::testing {

TempDir::TempDir() {
  // mkdtemp replaces the six X in place, so afterwards this string is the name of the created
  // folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "tovanel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // A folder left behind is said, not thrown: a test's clean-up never fails it.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  if (error) std::cerr << "warning: could not remove " << path_ << ": " << error.message() << '\n';
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened gives an empty string, not an exception.
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::vector<std::string> file_names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order, so sorting makes the result comparable.
  std::ranges::sort(names);
  return names;
}

}  // namespace tovanel::testing
