/*
 * Renders the town list in memory, one line per gazetteer town with its name run through the page
 * cell code, then replaces the target file in one step.
 */
#include "site/TownListWriter.h"

#include <QSaveFile>
#include <QString>

#include <stdexcept>

namespace kestrine::site {

void WriteTownList(const std::string& path, const Gazetteer& gazetteer, const NameDisplay& display)
{
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
    std::string lines;
    for (const Town& t : gazetteer.Towns()) {
        lines.append(t.country).append("\t").append(ReadText(CellOf(t, display)));
        lines.append("\t").append(t.latitude).append("\t").append(t.longitude).append("\n");
    }
    file.write(lines.data(), static_cast<qint64>(lines.size()));
    // Commit also fails after an earlier write error, and then the old file stays.
    if (!file.commit())
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
}

} // namespace kestrine::site
