# Script mode: writes OUTPUT, the C++ tables of the print catalogue INPUT
# (ui/src/print/printCatalog.json, which Print Studio reads too): the papers,
# the paper an unknown id stands for, the frames, the filter ids with the
# print's own filter parameters, and the qualities.
file(READ ${INPUT} catalog)

# "colorAdjust" -> "ColorAdjust": the enumerator of a category or filter kind.
function(enumerator text out)
  string(SUBSTRING "${text}" 0 1 first)
  string(SUBSTRING "${text}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

# Millimetres in pixels at 300 dpi, rounded (a whole number of millimetres
# never falls halfway).
function(page_px mm out)
  math(EXPR px "(${mm} * 3000 + 127) / 254")
  set(${out} ${px} PARENT_SCOPE)
endfunction()

function(paper_row id short long code type out)
  page_px(${short} width)
  page_px(${long} height)
  set(${out} "{\"${id}\", ${short}, ${long}, ${width}, ${height}, ${code}, ${type}}" PARENT_SCOPE)
endfunction()

function(text_list key out count)
  string(JSON n LENGTH "${catalog}" ${key})
  set(items "")
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    string(JSON item GET "${catalog}" ${key} ${i})
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " items)
  set(${out} "${items}" PARENT_SCOPE)
  set(${count} ${n} PARENT_SCOPE)
endfunction()

string(JSON paper_count LENGTH "${catalog}" papers)
math(EXPR last "${paper_count} - 1")
set(papers "")
string(JSON stand_in GET "${catalog}" unknownPaper sidesOf)
foreach(i RANGE ${last})
  string(JSON id GET "${catalog}" papers ${i} id)
  string(JSON short GET "${catalog}" papers ${i} shortMm)
  string(JSON long GET "${catalog}" papers ${i} longMm)
  string(JSON code GET "${catalog}" papers ${i} printerPaperCode)
  string(JSON type GET "${catalog}" papers ${i} printerMediaType)
  paper_row(${id} ${short} ${long} ${code} ${type} row)
  string(APPEND papers "    ${row},\n")
  if(id STREQUAL stand_in)
    set(unknown_short ${short})
    set(unknown_long ${long})
  endif()
endforeach()
if(NOT DEFINED unknown_short)
  message(FATAL_ERROR "${INPUT}: unknownPaper names no paper of the list")
endif()
string(JSON code GET "${catalog}" unknownPaper printerPaperCode)
string(JSON type GET "${catalog}" unknownPaper printerMediaType)
paper_row("" ${unknown_short} ${unknown_long} ${code} ${type} unknown)

string(JSON frame_count LENGTH "${catalog}" frames)
math(EXPR last "${frame_count} - 1")
set(frames "")
foreach(i RANGE ${last})
  string(JSON id GET "${catalog}" frames ${i} id)
  string(JSON category GET "${catalog}" frames ${i} category)
  enumerator(${category} category)
  string(APPEND frames "    {\"${id}\", FrameCategory::${category}},\n")
endforeach()

# Every filter's id; the print's parameters of those that change the colours.
string(JSON filter_count LENGTH "${catalog}" filters)
math(EXPR last "${filter_count} - 1")
set(filter_ids "")
set(filters "")
set(print_filter_count 0)
foreach(i RANGE ${last})
  string(JSON id GET "${catalog}" filters ${i} id)
  list(APPEND filter_ids "\"${id}\"")
  string(JSON print ERROR_VARIABLE missing GET "${catalog}" filters ${i} print)
  if(missing)
    continue()
  endif()
  string(JSON kind GET "${print}" kind)
  enumerator(${kind} kind)
  set(values "")
  foreach(name contrast brightness saturation)
    string(JSON value GET "${print}" ${name})
    list(APPEND values "static_cast<float>(${value})")
  endforeach()
  list(JOIN values ", " values)
  string(APPEND filters "    {\"${id}\", FilterKind::${kind}, ${values}},\n")
  math(EXPR print_filter_count "${print_filter_count} + 1")
endforeach()

list(JOIN filter_ids ", " filter_ids)
text_list(printQualities qualities quality_count)

file(WRITE ${OUTPUT} "// Made by cmake/print_catalog.cmake from ui/src/print/printCatalog.json.
#include <array>

#include \"print/print_config.hpp\"
#include \"print/print_filters.hpp\"

namespace tovanel {
namespace {

constexpr std::array<PaperSize, ${paper_count}> kPapers = {{
${papers}}};

constexpr std::array<FrameEntry, ${frame_count}> kFrames = {{
${frames}}};

constexpr std::array<std::string_view, ${filter_count}> kFilterIds = {${filter_ids}};

constexpr std::array<std::string_view, ${quality_count}> kQualities = {${qualities}};

constexpr std::array<PrintFilter, ${print_filter_count}> kFilters = {{
${filters}}};

}  // namespace

constinit const std::span<const PaperSize> kPaperSizes = kPapers;
constinit const PaperSize kUnknownPaperSize = ${unknown};
constinit const std::span<const FrameEntry> kPrintFrames = kFrames;
constinit const std::span<const std::string_view> kPrintFilterIds = kFilterIds;
constinit const std::span<const std::string_view> kPrintQualities = kQualities;
constinit const std::span<const PrintFilter> PRINT_FILTERS = kFilters;

}  // namespace tovanel
")
