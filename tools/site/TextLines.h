#pragma once

#include <string_view>

namespace kestrine::site {

// Takes the first line off `rest` and returns it without its LF or CR LF.
inline std::string_view TakeLine(std::string_view& rest)
{
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

} // namespace kestrine::site
