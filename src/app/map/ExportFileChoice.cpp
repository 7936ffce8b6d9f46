#include "app/map/ExportFileChoice.h"

#include "harvest/export/GisExport.h"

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

QString ChooseExportFile(QWidget* owner)
{
    const QStringList filters = GisExportFormats();
    if (g_chooser)
        return g_chooser(filters);
    QString chosenFilter = filters.value(0);
    QString file = QFileDialog::getSaveFileName(owner, QStringLiteral("Export the towns"), QString(),
                                                filters.join(QStringLiteral(";;")), &chosenFilter);
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += FilterExtension(chosenFilter);
    return file;
}

} // namespace kestrine
