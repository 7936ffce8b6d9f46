#pragma once

namespace kestrine {

// Answers --help (-h) and --version (-v) of the window program on standard output before
// any window system is needed, so that both work without a display (the manual page is
// made from them). True when one of them was asked for and answered.
bool AnswerHelpOrVersion(int argc, char** argv);

} // namespace kestrine
