#pragma once
// The icon font's name table (generated; see korv_icons_table.cpp).
#include <cstdint>

namespace korv_icons_detail {

struct MaterialIconEntry {
    const char* name;
    std::uint32_t codePoint;
};

extern const MaterialIconEntry kMaterialIcons[];
extern const int kMaterialIconCount;

}  // namespace korv_icons_detail
