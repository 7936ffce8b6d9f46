#pragma once

// Reads the parts of a page a harvesting client looks at, through a real HTML
// parser: tables in document order (nested ones included), their rows and cell
// texts, and the first form's controls.

#include <string>
#include <vector>

namespace kestrine::site::test {

struct FormControl {
    std::string tag;  // input, button, select, textarea
    std::string type; // for input and button
    std::string name;
};

struct PageFacts {
    // tables[t][row][cell]: the trimmed text of each cell, a line break as "\n"
    std::vector<std::vector<std::vector<std::string>>> tables;
    std::string firstFormMethod;
    std::string firstFormAction;
    std::vector<FormControl> firstFormControls;
};

PageFacts ReadPage(const std::string& html);

} // namespace kestrine::site::test
