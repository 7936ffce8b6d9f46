/*
 * Settles which file an export of towns goes to, by proposing a name from the output folder and
 * then asking with a save dialog. A chooser held in a file-wide variable, when set, answers
 * instead of the dialog. The extension inside each filter text ties name and type together.
 */
#include "app/map/ExportFileChoice.h"

#include "harvest/export/GisExport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace kestrine {

namespace {
ExportFileChooser g_chooser;

// "GeoPackage (*.gpkg)" -> ".gpkg"
QString FilterExtension(const QString& filter)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\*(\\.[A-Za-z0-9]+)")).match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}
} // namespace

void SetExportFileChooser(ExportFileChooser chooser)
{
    g_chooser = std::move(chooser);
}

QString SuggestedExportFile(const QString& outputFolder, const QDate& date, const QString& lastExtension)
{
    const QDir folder(QDir::cleanPath(outputFolder));
    QString name = folder.dirName();
    if (name.isEmpty() || folder.isRoot())
        name = QStringLiteral("towns");
    const QString extension = lastExtension.isEmpty() ? QStringLiteral("gpkg") : lastExtension;
    // The file is proposed beside the output folder, not in it: /out/Spain gives /out/Spain-, the
    // ISO date and .gpkg. A root has no parent or name, so "towns" is proposed in the root itself.
    const QString base = QFileInfo(folder.absolutePath()).absolutePath();
    return QDir(folder.isRoot() ? folder.absolutePath() : base)
        .filePath(QStringLiteral("%1-%2.%3").arg(name, date.toString(Qt::ISODate), extension));
}

QString ChooseExportFile(QWidget* owner, const QString& suggested)
{
    const QStringList filters = GisExportFormats();
    if (g_chooser)
        return g_chooser(filters);
    // The type of the suggested file is the one chosen in the dialog.
    const QString suffix = QStringLiteral(".") + QFileInfo(suggested).suffix();
    QString chosenFilter = filters.value(0);
    for (const QString& filter : filters)
        if (FilterExtension(filter) == suffix)
            chosenFilter = filter;
    QString file = QFileDialog::getSaveFileName(owner, QStringLiteral("Export the towns"), suggested,
                                                filters.join(QStringLiteral(";;")), &chosenFilter);
    // "spain" becomes "spain.gpkg" under the GeoPackage filter; an empty result stays empty.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += FilterExtension(chosenFilter);
    return file;
}

} // namespace kestrine
