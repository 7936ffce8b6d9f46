#pragma once

// GeoNames lines for small gazetteers built inside a test.

#include <string>

namespace kestrine::site::test {

// One GeoNames line with the columns the site reads; the rest left empty.
inline std::string Line(const std::string& id, const std::string& name, const std::string& country,
                        const std::string& admin1, const std::string& elevation = "",
                        const std::string& terrain = "100", const std::string& alternateNames = "",
                        const std::string& asciiName = "")
{
    return id + "\t" + name + "\t" + (asciiName.empty() ? name : asciiName) + "\t" + alternateNames + "\t47.1\t9.5\tP\tPPL\t" + country + "\t\t" +
           admin1 + "\t\t\t\t0\t" + elevation + "\t" + terrain + "\tEurope/Vaduz\t2012-01-01\n";
}

} // namespace kestrine::site::test
