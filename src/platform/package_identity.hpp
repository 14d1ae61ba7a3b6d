#pragma once
// Whether the program runs as an installed package with an identity of its own,
// and that package's local folder. The Linux build is never packaged; the seam
// lets tests reach the packaged branches.
#include <optional>
#include <string>

namespace tovanel {

class PackageIdentity {
 public:
  virtual ~PackageIdentity() = default;
  virtual bool has_identity() const = 0;
  // The package's local folder; none when it cannot be had.
  virtual std::optional<std::string> local_folder() const = 0;
  // The package family name; none when it cannot be had.
  virtual std::optional<std::string> family_name() const = 0;
};

// The program as Linux runs it: no identity, no package folder.
class UnpackagedIdentity final : public PackageIdentity {
 public:
  bool has_identity() const override { return false; }
  std::optional<std::string> local_folder() const override { return std::nullopt; }
  std::optional<std::string> family_name() const override { return std::nullopt; }
};

}  // namespace tovanel
