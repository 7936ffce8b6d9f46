// The window's side of the country list: loading, Select All/None, the click
// toggle and the Refresh button with its transfer states.
#include "app/frmMain.h"

#include "app/MessageSink.h"
#include "app/StatusPanels.h"
#include "app/TickedCountries.h"
#include "countries/CountryFile.h"
#include "countries/CountryListModel.h"
#include "countries/LoadCountries.h"
#include "countries/WorldIndex.h"
#include "harvest/run/HarvestRun.h"
#include "platform/HttpTransfer.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeView>

namespace kestrine {

void frmMain::WireCountryList()
{
    countryModel_ = new CountryListModel(this);
    // Every click on a row (its box included) toggles that row once, through the
    // click handler below rather than the view's own box handling.
    countryModel_->setUserCheckable(false);
    lvwCountries->setModel(countryModel_);
    toVisit_ = std::make_unique<TickedCountries>(*countryModel_);
    run_->setCountryList(toVisit_.get());
    run_->setCountryNames(&countryNames_);

    Inet1 = new HttpTransfer(this);
    connect(Inet1, &HttpTransfer::StateChanged, this, [this](int state) {
        if (const auto text = TransferStateText(state))
            StatusBar->setPanelText(1, *text);
    });

    lvwCountries->installEventFilter(this);
    connect(lvwCountries, &QTreeView::clicked, this, [this](const QModelIndex& index) { lvwCountries_Click(index); });
    connect(cmdSelectAllCountries, &QPushButton::clicked, this, [this] { cmdSelectAllCountries_Click(); });
    connect(cmdDeSelectAllCountries, &QPushButton::clicked, this, [this] { cmdDeSelectAllCountries_Click(); });
    connect(cmdRefreshCountries, &QPushButton::clicked, this,
            [this] {
                Guarded(QStringLiteral("Refreshing the country list from %1").arg(siteAddress_),
                        [this] { cmdRefreshCountries_Click(); });
            });
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Without the view's own box handling, Space ticks the current row, as a click does.
    if (watched == lvwCountries && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        const QModelIndex current = lvwCountries->currentIndex();
        if (current.isValid())
            countryModel_->toggle(current.row());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::SetCountryColumn()
{
    // One column, "Country", exactly as wide as the list.
    lvwCountries->header()->resizeSection(0, lvwCountries->width());
}

void frmMain::LoadCountryList()
{
    const CountryFileRead read = LoadCountries(CountryFilePath(), *countryModel_, countryNames_);
    if (!read.loaded())
        ShowMessage(this, {read.message, QStringLiteral("Kestrine"), UserMessage::Icon::Information});
}

void frmMain::cmdSelectAllCountries_Click()
{
    lvwCountries->clearSelection();
    countryModel_->selectAll();
}

void frmMain::cmdDeSelectAllCountries_Click()
{
    lvwCountries->clearSelection();
    countryModel_->selectNone();
}

void frmMain::lvwCountries_Click(const QModelIndex& index)
{
    // The clicked row is the selected one; a click beside every row changes nothing.
    if (index.isValid())
        countryModel_->toggle(index.row());
}

void frmMain::cmdRefreshCountries_Click()
{
    if (const auto refusal = RefreshRefusal(run_->isRunning(), Inet1->busy())) {
        ShowMessage(this, {*refusal, QStringLiteral("Kestrine"), UserMessage::Icon::Information});
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The download runs on the event loop; the window stays live meanwhile.
    GetWorldIndex(*Inet1, siteAddress_, RefreshCountryFilePath(), *countryModel_, countryNames_,
                  [this](const RefreshResult& result) {
                      QApplication::restoreOverrideCursor();
                      if (closing_)
                          return;
                      if (result.failed())
                          ShowMessage(this, {result.message, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
                      UpdateStatus(QStringLiteral("Ready"));
                  });
}

} // namespace kestrine
