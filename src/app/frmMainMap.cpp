// The Map tab: the harvested towns on a world map, and their export.
#include "app/frmMain.h"

#include "app/Controls.h"
#include "app/MessageSink.h"
#include "app/TabControl.h"
#include "app/map/ExportFileChoice.h"
#include "app/map/TownMap.h"
#include "harvest/export/GisExport.h"
#include "harvest/run/HarvestRun.h"

#include <QApplication>
#include <QComboBox>
#include <QScopeGuard>
#include <QFrame>

namespace kestrine {

void frmMain::BuildMapTab()
{
    Frame4 = PlaceTabFrame(SSTab1, "Frame4", QStringLiteral("Map"), 180, 405, 12345, 6405);

    cmdMapZoomIn = PlaceButton(Frame4, "cmdMapZoomIn", QStringLiteral("+"), 135, 270, 450, 285);
    cmdMapZoomOut = PlaceButton(Frame4, "cmdMapZoomOut", QStringLiteral("\u2212"), 615, 270, 450, 285);
    cmdMapFit = PlaceButton(Frame4, "cmdMapFit", QStringLiteral("Fit"), 1095, 270, 1005, 285);
    lblMapColour = PlaceLabel(Frame4, "lblMapColour", QStringLiteral("Colour by"), 2400, 300, 900, 255);
    cboMapColour = Place<QComboBox>(Frame4, "cboMapColour", 3300, 255, 1500, 315);
    cboMapColour->addItems({QStringLiteral("Country"), QStringLiteral("Altitude")});
    cmdExport = PlaceButton(Frame4, "cmdExport", QStringLiteral("Export\u2026"), 10980, 270, 1275, 285);
    mapTowns = Place<TownMap>(Frame4, "mapTowns", 135, 630, 12120, 5640);
    mapTowns->setModel(run_->results());

    connect(cmdMapZoomIn, &QPushButton::clicked, mapTowns, &TownMap::zoomIn);
    connect(cmdMapZoomOut, &QPushButton::clicked, mapTowns, &TownMap::zoomOut);
    connect(cmdMapFit, &QPushButton::clicked, mapTowns, &TownMap::fitToTowns);
    connect(cboMapColour, &QComboBox::currentIndexChanged, mapTowns, [this](int index) {
        mapTowns->setColouring(index == 1 ? TownColouring::Altitude : TownColouring::Country);
    });
    connect(cmdExport, &QPushButton::clicked, this, [this] { cmdExport_Click(); });
}

// Exports the country files of the output folder, read with the template in force.
void frmMain::cmdExport_Click()
{
    Guarded(QStringLiteral("Exporting the towns"), [this] {
        const QString file = ChooseExportFile(this);
        if (file.isEmpty())
            return;
        GisExportReport report;
        {
            // A world's files take a second or two; the pointer says so meanwhile.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
            report = ExportCountryFiles(outputFolder_, outputFormat_, file);
        }
        ShowMessage(this, {report.summary(), QStringLiteral("Kestrine"),
                           report.linesSkipped > 0 ? UserMessage::Icon::Warning : UserMessage::Icon::Information});
    });
}

} // namespace kestrine
