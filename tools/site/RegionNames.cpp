/*
 * Parses tab-separated region lines into a map from keys such as "US.CA" to names. LoadRegionNames
 * reads the whole file and hands its text to ParseRegionNames, which takes lines off the front
 * until none is left. RegionKey must join its parts as the list does, with a dot, or lookups miss.
 */
#include "site/RegionNames.h"

#include "site/TextLines.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrine::site {

std::string RegionKey(std::string_view country, std::string_view admin1)
{
    std::string key;
    key.reserve(country.size() + 1 + admin1.size());
    key.append(country).append(".").append(admin1);
    return key;
}

RegionNameMap ParseRegionNames(std::string_view text)
{
    RegionNameMap names;
    while (!text.empty()) {
        std::string_view line = TakeLine(text);
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || line.substr(0, tab).find('.') == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, tab);
        line.remove_prefix(tab + 1);
        // With the key gone, a tab at position 0 means an empty name. The ASCII name then runs to
        // the next tab, or to the line's end when there is none.
        const std::size_t asciiTab = line.find('\t');
        std::string_view name = line.substr(0, asciiTab);
        if (name.empty() && asciiTab != std::string_view::npos) // a few lines have only the ASCII name
            name = line.substr(asciiTab + 1, line.find('\t', asciiTab + 1) - (asciiTab + 1));
        // emplace keeps the first name of a repeated key, and the map's strings are copies that
        // outlive text.
        if (!name.empty())
            names.emplace(key, name);
    }
    return names;
}

RegionNameMap LoadRegionNames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the region names " + path + " (" + std::strerror(errno) +
                                 "); they come with the gazetteer: reinstall Kestrine's data");
    std::ostringstream text;
    text << in.rdbuf();
    return ParseRegionNames(text.str());
}

} // namespace kestrine::site
