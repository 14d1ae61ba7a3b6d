#pragma once
// The update service of a copy a package manager installed (the Debian package):
// it never downloads or replaces anything; its check says where updates come from.
#include "common/result.hpp"
#include "core/update_service.hpp"

namespace tovanel {

inline constexpr const char* kPackageManagerUpdates = "updates come from your package manager";

class PackageManagedUpdates final : public UpdateService {
 public:
  // {"packageManaged": true}: no update is offered, and the page says why.
  Result<nlohmann::json, CommandError> check() override;
  Result<void, CommandError> download_and_install(
      std::uint32_t rid, const std::function<void(std::string_view message)>& progress) override;
};

}  // namespace tovanel
