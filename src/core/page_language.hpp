#pragma once
// The language part of a window's page address, shared by every window that
// tells its page which language to start in.
#include <string>
#include <string_view>

namespace tovanel {

// "&lang=" + `language` for the four languages the pages have tables for, ""
// for any other text: a stored setting must never add to or change the query.
std::string page_language_query(std::string_view language);

}  // namespace tovanel
