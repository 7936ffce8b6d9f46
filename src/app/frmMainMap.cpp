// The Map tab: the harvested towns on a world map, and their export.
#include "app/frmMain.h"

#include "app/ChoiceBox.h"
#include "app/Controls.h"
#include "app/MessageSink.h"
#include "app/TabControl.h"
#include "app/map/ExportFileChoice.h"
#include "app/map/ExportJob.h"
#include "app/map/MapState.h"
#include "app/map/MapTownSource.h"
#include "app/SettingsAccess.h"
#include "settings/SettingNames.h"
#include "platform/core/AppError.h"
#include "app/map/MapWindow.h"
#include "app/map/TownMap.h"
#include "harvest/export/GisExport.h"
#include "harvest/run/HarvestRun.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QProgressDialog>

#include <algorithm>

namespace kestrine {

// Shows the harvested towns on a map and exports the output folder's files to one GIS file. One
// MapTownSource feeds both the tab's map and the separate window, and one MapState gives them the
// same colouring. BuildMapTab uses results_ and run_, which WireDatabaseTab creates, so the
// Database tab has to be built first. An export runs from cmdExport_Click through the signals of
// ExportJob to ExportEnded or the failure handler, and both of these tidy up through EndExport.
void frmMain::BuildMapTab()
{
    Frame4 = PlaceTabFrame(SSTab1, "Frame4", QStringLiteral("Map"), 180, 405, 12345, 6405);

    cmdMapZoomIn = PlaceButton(Frame4, "cmdMapZoomIn", QStringLiteral("+"), 135, 270, 450, 285);
    cmdMapZoomOut = PlaceButton(Frame4, "cmdMapZoomOut", QStringLiteral("\u2212"), 615, 270, 450, 285);
    cmdMapFit = PlaceButton(Frame4, "cmdMapFit", QStringLiteral("Fit"), 1095, 270, 1005, 285);
    lblMapColour = PlaceLabel(Frame4, "lblMapColour", QStringLiteral("Colour by"), 2400, 300, 900, 255);
    cboMapColour = Place<ChoiceBox>(Frame4, "cboMapColour", 3300, 255, 1500, 315);
    // The order counts: the two handlers below take index 1 for Altitude and any other for
    // Country.
    cboMapColour->addItems({QStringLiteral("Country"), QStringLiteral("Altitude")});
    cmdMapWindow = PlaceButton(Frame4, "cmdMapWindow", QStringLiteral("Open in Window"), 4950, 270, 1575, 285);
    lblMapSource = PlaceLabel(Frame4, "lblMapSource", QString(), 6660, 165, 4200, 450);
    lblMapSource->setWordWrap(true);
    lblMapSource->setTextFormat(Qt::PlainText);
    lblMapSource->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cmdExport = PlaceButton(Frame4, "cmdExport", QStringLiteral("Export\u2026"), 10980, 270, 1275, 285);
    mapTowns = Place<TownMap>(Frame4, "mapTowns", 135, 630, 12120, 5640);

    // The map shows the output folder's harvest with the running harvest's rows
    // on top; the label says so.
    mapSource_ = new MapTownSource(results_, this);
    mapSource_->setCountryNames([this](const QString& code) { return countryNames_.value(code); });
    // The reverse lookup walks the whole table and returns the first code with that name, or an
    // empty string. Both lookups read countryNames_ when called, so they follow a reloaded country
    // list.
    mapSource_->setCountryCodes([this](const QString& name) {
        for (auto it = countryNames_.cbegin(); it != countryNames_.cend(); ++it)
            if (it.value() == name)
                return it.key();
        return QString();
    });
    mapTowns->setSource(mapSource_);
    connect(mapSource_, &MapTownSource::described, lblMapSource,
            [this] { lblMapSource->setText(mapSource_->description()); });
    // The connection delivers only later changes, so the first text is set by hand.
    lblMapSource->setText(mapSource_->description());
    // At the end of a run its committed files take the place of its rows.
    connect(run_, &HarvestRun::runFinished, this, [this] { ReadMapFolder(true); });

    connect(cmdMapZoomIn, &QPushButton::clicked, mapTowns, &TownMap::zoomIn);
    connect(cmdMapZoomOut, &QPushButton::clicked, mapTowns, &TownMap::zoomOut);
    connect(cmdMapFit, &QPushButton::clicked, mapTowns, &TownMap::fitToTowns);
    // One colouring and view for the tab and the map's window; the colouring is kept in the settings.
    mapState_ = new MapState(this);
    mapTowns->setState(mapState_);
    connect(cboMapColour, &QComboBox::currentIndexChanged, mapTowns, [this](int index) {
        mapTowns->setColouring(index == 1 ? TownColouring::Altitude : TownColouring::Country);
    });
    // Brings the box in line when the colouring changes elsewhere, such as in LoadMapColouring.
    // Setting an index the box already has emits nothing, so a choice made in the box does not go
    // round in a circle.
    connect(mapState_, &MapState::colouringChanged, this, [this](TownColouring colouring) {
        cboMapColour->setCurrentIndex(colouring == TownColouring::Altitude ? 1 : 0);
        // While the window is still loading, the value has just come from the settings and need
        // not be written back.
        if (!loaded_)
            return;
        try {
            WriteTextSetting(kMapColouring, ColouringText(colouring));
        } catch (const AppError&) {
            // A convenience: the colouring stays for this session; the window
            // says so when it cannot keep its place either, at close.
        }
    });
    connect(cmdMapWindow, &QPushButton::clicked, this, [this] { OpenMapWindow(); });
    connect(cmdExport, &QPushButton::clicked, this, [this] { cmdExport_Click(); });
}

void frmMain::LoadMapColouring()
{
    // Without a stored value Country is used. The value goes to the shared state and not to the
    // box, so BuildMapTab must have run.
    mapState_->setColouring(ColouringFromText(ReadTextSetting(kMapColouring, ColouringText(TownColouring::Country))));
}

void frmMain::ReadMapFolder(bool settle)
{
    mapSource_->readFolder(outputFolder_, outputFormat_, settle);
}

void frmMain::OpenMapWindow()
{
    // Made at the first use and kept for later ones; as a child of this window it is deleted with
    // it.
    if (!mapWindow_)
        mapWindow_ = new MapWindow(mapSource_, mapState_, this);
    mapWindow_->open();
}

// Exports the country files of the output folder, each read with the template
// it was written with, on a thread of its own behind a progress box.
void frmMain::cmdExport_Click()
{
    // exportJob_ is set from here until EndExport, so it also marks an export in progress; a
    // second one is not begun.
    if (exportJob_)
        return;
    const QString file = ChooseExportFile(
        this, SuggestedExportFile(outputFolder_, QDate::currentDate(), ReadTextSetting(kExportType, QString())));
    if (file.isEmpty())
        return;
    try {
        // The next export offers this type again.
        if (const QString type = QFileInfo(file).suffix().toLower(); !type.isEmpty())
            WriteTextSetting(kExportType, type);
    } catch (const AppError&) {
        // Only the suggestion is lost.
    }
    GisExportRequest request;
    request.folder = outputFolder_;
    request.outputFile = file;
    // The template now in the settings, offered for files that have no record of their own.
    request.fallbackTemplates << outputFormat_;
    exportJob_ = new ExportJob(request, this);

    exportProgress_ = new QProgressDialog(
        QStringLiteral("Exporting the towns of %1 to %2\u2026")
            .arg(QDir::toNativeSeparators(outputFolder_), QDir::toNativeSeparators(file)),
        QStringLiteral("Cancel"), 0, 1000, this);
    exportProgress_->setObjectName(QStringLiteral("dlgExportProgress"));
    exportProgress_->setWindowTitle(QStringLiteral("Kestrine"));
    exportProgress_->setWindowModality(Qt::WindowModal);
    // Left on, these two would reset and hide the box as soon as it reached 1000, while the job
    // may still be at work. Only EndExport takes it away.
    exportProgress_->setAutoClose(false);
    exportProgress_->setAutoReset(false);
    // Without this the box would wait four seconds by default before it appears.
    exportProgress_->setMinimumDuration(0);
    exportProgress_->setValue(0);
    // Cancelling does not close the export here; ExportEnded handles the cancelled report and
    // tells the user.
    connect(exportProgress_, &QProgressDialog::canceled, exportJob_, &ExportJob::cancel);
    // Scales to the bar's 1000 steps: 3000 of 12000 gives 250. The product is taken first, in 64
    // bits, as dividing first would give 0. A total of 0 is skipped, and the pointer is checked
    // because the box lives on for a moment after EndExport has cleared the field.
    connect(exportJob_, &ExportJob::progressed, exportProgress_, [this](qint64 done, qint64 total) {
        if (exportProgress_ && total > 0)
            exportProgress_->setValue(int(std::min<qint64>(1000, done * 1000 / total)));
    });
    connect(exportJob_, &ExportJob::finished, this, &frmMain::ExportEnded);
    connect(exportJob_, &ExportJob::failed, this, [this](const QString& message) {
        // Read before EndExport, which clears exportJob_.
        const QString file = exportJob_->outputFile();
        EndExport();
        ShowMessage(this, {QStringLiteral("The towns could not be exported to \"%1\": %2")
                               .arg(QDir::toNativeSeparators(file), message),
                           QStringLiteral("Kestrine"), UserMessage::Icon::Critical});
    });
    cmdExport->setEnabled(false);
    exportProgress_->show();
    // Started last, with all signals connected, so that even an early failure is reported.
    exportJob_->start();
}

// Called from the job's own signals, hence deleteLater and not delete. Each pointer is cleared at
// once, so a second call finds nothing to do and cmdExport_Click can begin a new export.
void frmMain::EndExport()
{
    if (exportProgress_) {
        // Hidden and not closed, since closing a QProgressDialog counts as a cancel.
        exportProgress_->hide();
        exportProgress_->deleteLater();
        exportProgress_ = nullptr;
    }
    if (exportJob_) {
        exportJob_->deleteLater();
        exportJob_ = nullptr;
    }
    cmdExport->setEnabled(true);
}

void frmMain::ExportEnded(const GisExportReport& report)
{
    const QString file = exportJob_ ? exportJob_->outputFile() : QString();
    EndExport();
    if (report.cancelled) {
        ShowMessage(this, {QStringLiteral("The export was cancelled; \"%1\" was not written (an earlier file of that "
                                          "name is as it was).")
                               .arg(QDir::toNativeSeparators(file)),
                           QStringLiteral("Kestrine"), UserMessage::Icon::Information});
        return;
    }
    // The skipped lines are listed, not only counted, in a box that can be saved.
    QStringList details;
    if (!report.problems.isEmpty())
        details << QStringLiteral("Lines skipped (file:line: why):") << report.problems;
    if (!report.filesWithoutRecord.isEmpty()) {
        // The blank line separates the two sections, so it is added only when skipped lines were
        // listed before.
        if (!details.isEmpty())
            details << QString();
        details << QStringLiteral("Files without a record of their template, read with the one that fits them "
                                  "best (file: template):")
                << report.filesWithoutRecord;
    }
    // Only skipped lines turn the message into a warning; files without a record are listed in the
    // details but leave it as information.
    ShowMessage(this, {report.summary(file), QStringLiteral("Kestrine"),
                       report.linesSkipped > 0 ? UserMessage::Icon::Warning : UserMessage::Icon::Information,
                       details.join(u'\n')});
}

} // namespace kestrine
