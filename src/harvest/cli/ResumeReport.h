#pragma once

#include <QStringList>

namespace kestrine {

class HarvestRun;
struct CliOptions;

// What --resume tells before the run: the template and site it continues
// with (set on the run), the codes it passes over, or why it cannot resume.
struct ResumeReport {
    QStringList lines;
    int exitCode = -1; // the program ends with it when >= 0
    bool passedOver = false; // a code had nothing to continue (the run ends with 1)
};
ResumeReport PrepareResume(HarvestRun& run, const CliOptions& options);

} // namespace kestrine
