#include "gallery/gallery_presets.hpp"

namespace tovanel {

namespace {

// The fifteen categories in tile order, ten cover entries each. The cover
// credits stay empty: nothing reads them, and none are invented.
constexpr std::string_view kManifest = R"json({
  "version": 2,
  "licenseUrl": "https://creativecommons.org/publicdomain/zero/1.0/",
  "curatorNote": "15 categories. Images are searched at download time from Openverse (https://openverse.org) filtered to the CC0 license, using each category's searchKeywords. The static images lists serve only as cover thumbnails in the UI, not for downloads.",
  "categories": [
    {
      "id": "nature",
      "nameI18nKey": "gallery.category.nature",
      "emoji": "\ud83c\udfd4",
      "accentColor": "#4a7c59",
      "searchKeywords": "nature,landscape,mountain",
      "images": [
        {"id": "nature_001", "unsplashId": "", "filename": "nature_001.jpg", "author": "", "authorProfile": ""},
        {"id": "nature_002", "unsplashId": "", "filename": "nature_002.jpg", "author": "", "authorProfile": ""},
        {"id": "nature_003", "unsplashId": "", "filename": "nature_003.jpg", "author": "", "authorProfile": ""},
        {"id": "nature_004", "unsplashId": "", "filename": "nature_004.jpg", "author": "", "authorProfile": ""},
        {"id": "nature_005", "unsplashId": "", "filename": "nature_005.jpg", "author": "", "authorProfile": ""},
        {"id": "nature_006", "unsplashId": "", "filename": "nature_006.jpg", "author": "", "authorProfile": ""},
        {"id": "nature_007", "unsplashId": "", "filename": "nature_007.jpg", "author": "", "authorProfile": ""},
        {"id": "nature_008", "unsplashId": "", "filename": "nature_008.jpg", "author": "", "authorProfile": ""},
        {"id": "nature_009", "unsplashId": "", "filename": "nature_009.jpg", "author": "", "authorProfile": ""},
        {"id": "nature_010", "unsplashId": "", "filename": "nature_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "space",
      "nameI18nKey": "gallery.category.space",
      "emoji": "\ud83c\udf0c",
      "accentColor": "#2d1b69",
      "searchKeywords": "space,galaxy,cosmos",
      "images": [
        {"id": "space_001", "unsplashId": "", "filename": "space_001.jpg", "author": "", "authorProfile": ""},
        {"id": "space_002", "unsplashId": "", "filename": "space_002.jpg", "author": "", "authorProfile": ""},
        {"id": "space_003", "unsplashId": "", "filename": "space_003.jpg", "author": "", "authorProfile": ""},
        {"id": "space_004", "unsplashId": "", "filename": "space_004.jpg", "author": "", "authorProfile": ""},
        {"id": "space_005", "unsplashId": "", "filename": "space_005.jpg", "author": "", "authorProfile": ""},
        {"id": "space_006", "unsplashId": "", "filename": "space_006.jpg", "author": "", "authorProfile": ""},
        {"id": "space_007", "unsplashId": "", "filename": "space_007.jpg", "author": "", "authorProfile": ""},
        {"id": "space_008", "unsplashId": "", "filename": "space_008.jpg", "author": "", "authorProfile": ""},
        {"id": "space_009", "unsplashId": "", "filename": "space_009.jpg", "author": "", "authorProfile": ""},
        {"id": "space_010", "unsplashId": "", "filename": "space_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "nordic",
      "nameI18nKey": "gallery.category.nordic",
      "emoji": "\ud83e\uddca",
      "accentColor": "#1e4d6b",
      "searchKeywords": "iceberg,glacier",
      "images": [
        {"id": "nordic_001", "unsplashId": "", "filename": "nordic_001.jpg", "author": "", "authorProfile": ""},
        {"id": "nordic_002", "unsplashId": "", "filename": "nordic_002.jpg", "author": "", "authorProfile": ""},
        {"id": "nordic_003", "unsplashId": "", "filename": "nordic_003.jpg", "author": "", "authorProfile": ""},
        {"id": "nordic_004", "unsplashId": "", "filename": "nordic_004.jpg", "author": "", "authorProfile": ""},
        {"id": "nordic_005", "unsplashId": "", "filename": "nordic_005.jpg", "author": "", "authorProfile": ""},
        {"id": "nordic_006", "unsplashId": "", "filename": "nordic_006.jpg", "author": "", "authorProfile": ""},
        {"id": "nordic_007", "unsplashId": "", "filename": "nordic_007.jpg", "author": "", "authorProfile": ""},
        {"id": "nordic_008", "unsplashId": "", "filename": "nordic_008.jpg", "author": "", "authorProfile": ""},
        {"id": "nordic_009", "unsplashId": "", "filename": "nordic_009.jpg", "author": "", "authorProfile": ""},
        {"id": "nordic_010", "unsplashId": "", "filename": "nordic_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "desert",
      "nameI18nKey": "gallery.category.desert",
      "emoji": "\ud83c\udfdc",
      "accentColor": "#c79a5b",
      "searchKeywords": "desert,dune,sand",
      "images": [
        {"id": "desert_001", "unsplashId": "", "filename": "desert_001.jpg", "author": "", "authorProfile": ""},
        {"id": "desert_002", "unsplashId": "", "filename": "desert_002.jpg", "author": "", "authorProfile": ""},
        {"id": "desert_003", "unsplashId": "", "filename": "desert_003.jpg", "author": "", "authorProfile": ""},
        {"id": "desert_004", "unsplashId": "", "filename": "desert_004.jpg", "author": "", "authorProfile": ""},
        {"id": "desert_005", "unsplashId": "", "filename": "desert_005.jpg", "author": "", "authorProfile": ""},
        {"id": "desert_006", "unsplashId": "", "filename": "desert_006.jpg", "author": "", "authorProfile": ""},
        {"id": "desert_007", "unsplashId": "", "filename": "desert_007.jpg", "author": "", "authorProfile": ""},
        {"id": "desert_008", "unsplashId": "", "filename": "desert_008.jpg", "author": "", "authorProfile": ""},
        {"id": "desert_009", "unsplashId": "", "filename": "desert_009.jpg", "author": "", "authorProfile": ""},
        {"id": "desert_010", "unsplashId": "", "filename": "desert_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "ocean",
      "nameI18nKey": "gallery.category.ocean",
      "emoji": "\ud83c\udf0a",
      "accentColor": "#1a6b8a",
      "searchKeywords": "ocean,beach,sea",
      "images": [
        {"id": "ocean_001", "unsplashId": "", "filename": "ocean_001.jpg", "author": "", "authorProfile": ""},
        {"id": "ocean_002", "unsplashId": "", "filename": "ocean_002.jpg", "author": "", "authorProfile": ""},
        {"id": "ocean_003", "unsplashId": "", "filename": "ocean_003.jpg", "author": "", "authorProfile": ""},
        {"id": "ocean_004", "unsplashId": "", "filename": "ocean_004.jpg", "author": "", "authorProfile": ""},
        {"id": "ocean_005", "unsplashId": "", "filename": "ocean_005.jpg", "author": "", "authorProfile": ""},
        {"id": "ocean_006", "unsplashId": "", "filename": "ocean_006.jpg", "author": "", "authorProfile": ""},
        {"id": "ocean_007", "unsplashId": "", "filename": "ocean_007.jpg", "author": "", "authorProfile": ""},
        {"id": "ocean_008", "unsplashId": "", "filename": "ocean_008.jpg", "author": "", "authorProfile": ""},
        {"id": "ocean_009", "unsplashId": "", "filename": "ocean_009.jpg", "author": "", "authorProfile": ""},
        {"id": "ocean_010", "unsplashId": "", "filename": "ocean_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "cats",
      "nameI18nKey": "gallery.category.cats",
      "emoji": "\ud83d\udc31",
      "accentColor": "#f4a261",
      "searchKeywords": "cat,kitten,feline",
      "images": [
        {"id": "cats_001", "unsplashId": "", "filename": "cats_001.jpg", "author": "", "authorProfile": ""},
        {"id": "cats_002", "unsplashId": "", "filename": "cats_002.jpg", "author": "", "authorProfile": ""},
        {"id": "cats_003", "unsplashId": "", "filename": "cats_003.jpg", "author": "", "authorProfile": ""},
        {"id": "cats_004", "unsplashId": "", "filename": "cats_004.jpg", "author": "", "authorProfile": ""},
        {"id": "cats_005", "unsplashId": "", "filename": "cats_005.jpg", "author": "", "authorProfile": ""},
        {"id": "cats_006", "unsplashId": "", "filename": "cats_006.jpg", "author": "", "authorProfile": ""},
        {"id": "cats_007", "unsplashId": "", "filename": "cats_007.jpg", "author": "", "authorProfile": ""},
        {"id": "cats_008", "unsplashId": "", "filename": "cats_008.jpg", "author": "", "authorProfile": ""},
        {"id": "cats_009", "unsplashId": "", "filename": "cats_009.jpg", "author": "", "authorProfile": ""},
        {"id": "cats_010", "unsplashId": "", "filename": "cats_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "dogs",
      "nameI18nKey": "gallery.category.dogs",
      "emoji": "\ud83d\udc36",
      "accentColor": "#8b6c5c",
      "searchKeywords": "dog,puppy,canine",
      "images": [
        {"id": "dogs_001", "unsplashId": "", "filename": "dogs_001.jpg", "author": "", "authorProfile": ""},
        {"id": "dogs_002", "unsplashId": "", "filename": "dogs_002.jpg", "author": "", "authorProfile": ""},
        {"id": "dogs_003", "unsplashId": "", "filename": "dogs_003.jpg", "author": "", "authorProfile": ""},
        {"id": "dogs_004", "unsplashId": "", "filename": "dogs_004.jpg", "author": "", "authorProfile": ""},
        {"id": "dogs_005", "unsplashId": "", "filename": "dogs_005.jpg", "author": "", "authorProfile": ""},
        {"id": "dogs_006", "unsplashId": "", "filename": "dogs_006.jpg", "author": "", "authorProfile": ""},
        {"id": "dogs_007", "unsplashId": "", "filename": "dogs_007.jpg", "author": "", "authorProfile": ""},
        {"id": "dogs_008", "unsplashId": "", "filename": "dogs_008.jpg", "author": "", "authorProfile": ""},
        {"id": "dogs_009", "unsplashId": "", "filename": "dogs_009.jpg", "author": "", "authorProfile": ""},
        {"id": "dogs_010", "unsplashId": "", "filename": "dogs_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "birds",
      "nameI18nKey": "gallery.category.birds",
      "emoji": "\ud83e\udd9c",
      "accentColor": "#00897b",
      "searchKeywords": "bird,wildlife,avian",
      "images": [
        {"id": "birds_001", "unsplashId": "", "filename": "birds_001.jpg", "author": "", "authorProfile": ""},
        {"id": "birds_002", "unsplashId": "", "filename": "birds_002.jpg", "author": "", "authorProfile": ""},
        {"id": "birds_003", "unsplashId": "", "filename": "birds_003.jpg", "author": "", "authorProfile": ""},
        {"id": "birds_004", "unsplashId": "", "filename": "birds_004.jpg", "author": "", "authorProfile": ""},
        {"id": "birds_005", "unsplashId": "", "filename": "birds_005.jpg", "author": "", "authorProfile": ""},
        {"id": "birds_006", "unsplashId": "", "filename": "birds_006.jpg", "author": "", "authorProfile": ""},
        {"id": "birds_007", "unsplashId": "", "filename": "birds_007.jpg", "author": "", "authorProfile": ""},
        {"id": "birds_008", "unsplashId": "", "filename": "birds_008.jpg", "author": "", "authorProfile": ""},
        {"id": "birds_009", "unsplashId": "", "filename": "birds_009.jpg", "author": "", "authorProfile": ""},
        {"id": "birds_010", "unsplashId": "", "filename": "birds_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "fish",
      "nameI18nKey": "gallery.category.fish",
      "emoji": "\ud83d\udc1f",
      "accentColor": "#0277bd",
      "searchKeywords": "fish,aquarium,underwater",
      "images": [
        {"id": "fish_001", "unsplashId": "", "filename": "fish_001.jpg", "author": "", "authorProfile": ""},
        {"id": "fish_002", "unsplashId": "", "filename": "fish_002.jpg", "author": "", "authorProfile": ""},
        {"id": "fish_003", "unsplashId": "", "filename": "fish_003.jpg", "author": "", "authorProfile": ""},
        {"id": "fish_004", "unsplashId": "", "filename": "fish_004.jpg", "author": "", "authorProfile": ""},
        {"id": "fish_005", "unsplashId": "", "filename": "fish_005.jpg", "author": "", "authorProfile": ""},
        {"id": "fish_006", "unsplashId": "", "filename": "fish_006.jpg", "author": "", "authorProfile": ""},
        {"id": "fish_007", "unsplashId": "", "filename": "fish_007.jpg", "author": "", "authorProfile": ""},
        {"id": "fish_008", "unsplashId": "", "filename": "fish_008.jpg", "author": "", "authorProfile": ""},
        {"id": "fish_009", "unsplashId": "", "filename": "fish_009.jpg", "author": "", "authorProfile": ""},
        {"id": "fish_010", "unsplashId": "", "filename": "fish_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "flowers",
      "nameI18nKey": "gallery.category.flowers",
      "emoji": "\ud83c\udf37",
      "accentColor": "#e63946",
      "searchKeywords": "flower,bloom,blossom",
      "images": [
        {"id": "flowers_001", "unsplashId": "", "filename": "flowers_001.jpg", "author": "", "authorProfile": ""},
        {"id": "flowers_002", "unsplashId": "", "filename": "flowers_002.jpg", "author": "", "authorProfile": ""},
        {"id": "flowers_003", "unsplashId": "", "filename": "flowers_003.jpg", "author": "", "authorProfile": ""},
        {"id": "flowers_004", "unsplashId": "", "filename": "flowers_004.jpg", "author": "", "authorProfile": ""},
        {"id": "flowers_005", "unsplashId": "", "filename": "flowers_005.jpg", "author": "", "authorProfile": ""},
        {"id": "flowers_006", "unsplashId": "", "filename": "flowers_006.jpg", "author": "", "authorProfile": ""},
        {"id": "flowers_007", "unsplashId": "", "filename": "flowers_007.jpg", "author": "", "authorProfile": ""},
        {"id": "flowers_008", "unsplashId": "", "filename": "flowers_008.jpg", "author": "", "authorProfile": ""},
        {"id": "flowers_009", "unsplashId": "", "filename": "flowers_009.jpg", "author": "", "authorProfile": ""},
        {"id": "flowers_010", "unsplashId": "", "filename": "flowers_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "trees",
      "nameI18nKey": "gallery.category.trees",
      "emoji": "\ud83c\udf33",
      "accentColor": "#2a9d8f",
      "searchKeywords": "tree,forest,woodland",
      "images": [
        {"id": "trees_001", "unsplashId": "", "filename": "trees_001.jpg", "author": "", "authorProfile": ""},
        {"id": "trees_002", "unsplashId": "", "filename": "trees_002.jpg", "author": "", "authorProfile": ""},
        {"id": "trees_003", "unsplashId": "", "filename": "trees_003.jpg", "author": "", "authorProfile": ""},
        {"id": "trees_004", "unsplashId": "", "filename": "trees_004.jpg", "author": "", "authorProfile": ""},
        {"id": "trees_005", "unsplashId": "", "filename": "trees_005.jpg", "author": "", "authorProfile": ""},
        {"id": "trees_006", "unsplashId": "", "filename": "trees_006.jpg", "author": "", "authorProfile": ""},
        {"id": "trees_007", "unsplashId": "", "filename": "trees_007.jpg", "author": "", "authorProfile": ""},
        {"id": "trees_008", "unsplashId": "", "filename": "trees_008.jpg", "author": "", "authorProfile": ""},
        {"id": "trees_009", "unsplashId": "", "filename": "trees_009.jpg", "author": "", "authorProfile": ""},
        {"id": "trees_010", "unsplashId": "", "filename": "trees_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "europe",
      "nameI18nKey": "gallery.category.europe",
      "emoji": "\ud83c\udfdb\ufe0f",
      "accentColor": "#8d99ae",
      "searchKeywords": "europe,architecture,city",
      "images": [
        {"id": "europe_001", "unsplashId": "", "filename": "europe_001.jpg", "author": "", "authorProfile": ""},
        {"id": "europe_002", "unsplashId": "", "filename": "europe_002.jpg", "author": "", "authorProfile": ""},
        {"id": "europe_003", "unsplashId": "", "filename": "europe_003.jpg", "author": "", "authorProfile": ""},
        {"id": "europe_004", "unsplashId": "", "filename": "europe_004.jpg", "author": "", "authorProfile": ""},
        {"id": "europe_005", "unsplashId": "", "filename": "europe_005.jpg", "author": "", "authorProfile": ""},
        {"id": "europe_006", "unsplashId": "", "filename": "europe_006.jpg", "author": "", "authorProfile": ""},
        {"id": "europe_007", "unsplashId": "", "filename": "europe_007.jpg", "author": "", "authorProfile": ""},
        {"id": "europe_008", "unsplashId": "", "filename": "europe_008.jpg", "author": "", "authorProfile": ""},
        {"id": "europe_009", "unsplashId": "", "filename": "europe_009.jpg", "author": "", "authorProfile": ""},
        {"id": "europe_010", "unsplashId": "", "filename": "europe_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "sky",
      "nameI18nKey": "gallery.category.sky",
      "emoji": "\u2601\ufe0f",
      "accentColor": "#89c2d9",
      "searchKeywords": "sky,clouds,sunset",
      "images": [
        {"id": "sky_001", "unsplashId": "", "filename": "sky_001.jpg", "author": "", "authorProfile": ""},
        {"id": "sky_002", "unsplashId": "", "filename": "sky_002.jpg", "author": "", "authorProfile": ""},
        {"id": "sky_003", "unsplashId": "", "filename": "sky_003.jpg", "author": "", "authorProfile": ""},
        {"id": "sky_004", "unsplashId": "", "filename": "sky_004.jpg", "author": "", "authorProfile": ""},
        {"id": "sky_005", "unsplashId": "", "filename": "sky_005.jpg", "author": "", "authorProfile": ""},
        {"id": "sky_006", "unsplashId": "", "filename": "sky_006.jpg", "author": "", "authorProfile": ""},
        {"id": "sky_007", "unsplashId": "", "filename": "sky_007.jpg", "author": "", "authorProfile": ""},
        {"id": "sky_008", "unsplashId": "", "filename": "sky_008.jpg", "author": "", "authorProfile": ""},
        {"id": "sky_009", "unsplashId": "", "filename": "sky_009.jpg", "author": "", "authorProfile": ""},
        {"id": "sky_010", "unsplashId": "", "filename": "sky_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "autumn",
      "nameI18nKey": "gallery.category.autumn",
      "emoji": "\ud83c\udf42",
      "accentColor": "#c1440e",
      "searchKeywords": "autumn,fall,foliage",
      "images": [
        {"id": "autumn_001", "unsplashId": "", "filename": "autumn_001.jpg", "author": "", "authorProfile": ""},
        {"id": "autumn_002", "unsplashId": "", "filename": "autumn_002.jpg", "author": "", "authorProfile": ""},
        {"id": "autumn_003", "unsplashId": "", "filename": "autumn_003.jpg", "author": "", "authorProfile": ""},
        {"id": "autumn_004", "unsplashId": "", "filename": "autumn_004.jpg", "author": "", "authorProfile": ""},
        {"id": "autumn_005", "unsplashId": "", "filename": "autumn_005.jpg", "author": "", "authorProfile": ""},
        {"id": "autumn_006", "unsplashId": "", "filename": "autumn_006.jpg", "author": "", "authorProfile": ""},
        {"id": "autumn_007", "unsplashId": "", "filename": "autumn_007.jpg", "author": "", "authorProfile": ""},
        {"id": "autumn_008", "unsplashId": "", "filename": "autumn_008.jpg", "author": "", "authorProfile": ""},
        {"id": "autumn_009", "unsplashId": "", "filename": "autumn_009.jpg", "author": "", "authorProfile": ""},
        {"id": "autumn_010", "unsplashId": "", "filename": "autumn_010.jpg", "author": "", "authorProfile": ""}
      ]
    },
    {
      "id": "waterfall",
      "nameI18nKey": "gallery.category.waterfall",
      "emoji": "\ud83c\udfde\ufe0f",
      "accentColor": "#48a9a6",
      "searchKeywords": "waterfall,nature",
      "images": [
        {"id": "waterfall_001", "unsplashId": "", "filename": "waterfall_001.jpg", "author": "", "authorProfile": ""},
        {"id": "waterfall_002", "unsplashId": "", "filename": "waterfall_002.jpg", "author": "", "authorProfile": ""},
        {"id": "waterfall_003", "unsplashId": "", "filename": "waterfall_003.jpg", "author": "", "authorProfile": ""},
        {"id": "waterfall_004", "unsplashId": "", "filename": "waterfall_004.jpg", "author": "", "authorProfile": ""},
        {"id": "waterfall_005", "unsplashId": "", "filename": "waterfall_005.jpg", "author": "", "authorProfile": ""},
        {"id": "waterfall_006", "unsplashId": "", "filename": "waterfall_006.jpg", "author": "", "authorProfile": ""},
        {"id": "waterfall_007", "unsplashId": "", "filename": "waterfall_007.jpg", "author": "", "authorProfile": ""},
        {"id": "waterfall_008", "unsplashId": "", "filename": "waterfall_008.jpg", "author": "", "authorProfile": ""},
        {"id": "waterfall_009", "unsplashId": "", "filename": "waterfall_009.jpg", "author": "", "authorProfile": ""},
        {"id": "waterfall_010", "unsplashId": "", "filename": "waterfall_010.jpg", "author": "", "authorProfile": ""}
      ]
    }
  ]
}
)json";

}  // namespace

// Returns a view of constant data that lives as long as the program, so callers may keep it
// without a copy, and the call cannot fail. The text comes unparsed, with a line feed after the
// closing brace, which JSON allows as white space.
std::string_view gallery_manifest_text() {
  return kManifest;
}

}  // namespace tovanel
