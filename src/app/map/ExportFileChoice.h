#pragma once

#include <QDate>
#include <QString>
#include <functional>

class QWidget;

namespace kestrine {

// The file an export suggests: beside the output folder, named after it and
// the date, with the extension of the type used last ("gpkg" when none), e.g.
// "/home/me/towns-2026-12-19.gpkg" for the folder "/home/me/towns/".
QString SuggestedExportFile(const QString& outputFolder, const QDate& date, const QString& lastExtension);

// Asks where the towns are exported to, offering the export formats with the
// suggested file and its type chosen; "" when the user cancels. A file named
// without an extension gets the chosen format's.
QString ChooseExportFile(QWidget* owner, const QString& suggested);

// Test hook: when set, answers instead of the modal file dialog (it gets the
// dialog's filter list).
using ExportFileChooser = std::function<QString(const QStringList& filters)>;
void SetExportFileChooser(ExportFileChooser chooser);

} // namespace kestrine
