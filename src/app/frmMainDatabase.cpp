// The Database tab: country list with its buttons, run buttons, results list.
#include "app/frmMain.h"

#include "app/Controls.h"
#include "app/MessageSink.h"
#include "app/TabControl.h"

#include <QFrame>
#include <QHeaderView>
#include <QTreeView>

namespace kestrine {

namespace {

// Builds the Database tab: one frame with the buttons in a top row and two lists below. Both lists
// come from MakeReportView, which turns a QTreeView into a flat, read-only table with whole-row
// selection. BuildDatabaseTab only creates and places the widgets; models, signals and the
// progress bar follow in WireDatabaseTab.
QTreeView* MakeReportView(QWidget* parent, const char* name, double left, double top, double width, double height)
{
    auto* view = Place<QTreeView>(parent, name, left, top, width, height);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true); // constant cost per row, also at 150,000 rows
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Widths are set by SetCountryColumn and SetResultColumns; a stretched last section would
    // override the width given to the last column.
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    return view;
}

} // namespace

void frmMain::BuildDatabaseTab()
{
    Frame1 = PlaceTabFrame(SSTab1, "Frame1", QStringLiteral("Database"), 180, 405, 12345, 6405);

    cmdRefreshCountries = PlaceButton(Frame1, "cmdRefreshCountries", QStringLiteral("Refresh"), 180, 270, 1005, 285);
    cmdSelectAllCountries =
        PlaceButton(Frame1, "cmdSelectAllCountries", QStringLiteral("Select All"), 1215, 270, 1005, 285);
    cmdDeSelectAllCountries =
        PlaceButton(Frame1, "cmdDeSelectAllCountries", QStringLiteral("Select None"), 2250, 270, 1140, 285);
    lvwCountries = MakeReportView(Frame1, "lvwCountries", 135, 630, 3255, 5640);
    cmdStart = PlaceButton(Frame1, "cmdStart", QStringLiteral("Start"), 4545, 270, 1275, 285);
    cmdPause = PlaceButton(Frame1, "cmdPause", QStringLiteral("Pause"), 5895, 270, 1275, 285);
    cmdStop = PlaceButton(Frame1, "cmdStop", QStringLiteral("Stop"), 7245, 270, 1230, 285);
    cmdClearData = PlaceButton(Frame1, "cmdClearData", QStringLiteral("Clear Data"), 9540, 270, 1095, 285);
    lvwData = MakeReportView(Frame1, "lvwData", 3510, 630, 8745, 5640);

    // Has to come last: it sets the models on both lists, connects the buttons and places the
    // progress bar from the lists' geometry.
    WireDatabaseTab();
}

} // namespace kestrine
