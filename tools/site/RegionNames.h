#pragma once

// Region names from the GeoNames admin1 list (admin1CodesASCII.txt): one line per
// first-order division, "CC.CODE<TAB>name<TAB>ASCII name<TAB>GeoNames id".

#include <string>
#include <unordered_map>

namespace kestrine::site {

// "DE.01" -> "Baden-Württemberg".
using RegionNameMap = std::unordered_map<std::string, std::string>;

// The key of a town's region in the map: its country code and admin1 code.
std::string RegionKey(std::string_view country, std::string_view admin1);

// Reads the list, taking the ASCII name where the name is empty; lines without
// a key and a name are passed over. Throws
// std::runtime_error naming the file when it cannot be read.
RegionNameMap LoadRegionNames(const std::string& path);
// The same from the list's text.
RegionNameMap ParseRegionNames(std::string_view text);

} // namespace kestrine::site
