#pragma once
// What a shell under test is given when its pages may show no local file and
// open nothing outside.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/local_file_scope.hpp"
#include "common/result.hpp"
#include "platform/opener.hpp"

namespace tovanel::testing {

class NoScope final : public LocalFileScope {
 public:
  std::vector<std::filesystem::path> roots() const override { return {}; }
};

class NoOpener final : public Opener {
 public:
  Result<void, std::string> open(std::string_view) override { return {}; }
};

}  // namespace tovanel::testing
