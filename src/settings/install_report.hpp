#pragma once
// The installation's one-time report to the backend: an install id and date
// kept in the user's settings, sent until the backend accepts them once.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"

namespace tovanel {

struct InstallReport {
  std::string install_id;
  std::string app_version;
  std::string os_version;
  std::string platform;
  std::string install_date;
};

// Compact JSON with the five keys in member order.
std::string serialize_install_report(const InstallReport& report);

// NAME and VERSION_ID of an os-release text and the kernel release:
// "Debian GNU/Linux 12 (6.1.0-18-amd64)". Parts that are missing are left
// out; with neither text it is "Linux".
std::string os_product_name(std::optional<std::string_view> os_release,
                            std::optional<std::string_view> kernel_release);

// os_product_name of this machine: /etc/os-release (else /usr/lib/os-release)
// and uname's release.
std::string system_os_product_name();

// Makes sure the stored user's settings hold an install id and date, then
// reports them unless the backend has accepted them already. An unreachable
// or refusing backend is no error: the report stays pending for the next call.
Result<void, CommandError> report_install_info(AppContext& app);

}  // namespace tovanel
