#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kestrine {

// Asks where the towns are exported to, offering the export formats; "" when
// the user cancels. A file named without an extension gets the chosen format's.
QString ChooseExportFile(QWidget* owner);

// Test hook: when set, answers instead of the modal file dialog (it gets the
// dialog's filter list).
using ExportFileChooser = std::function<QString(const QStringList& filters)>;
void SetExportFileChooser(ExportFileChooser chooser);

} // namespace kestrine
