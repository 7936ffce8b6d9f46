#pragma once

#include "platform/core/CountryTypes.h"
#include "harvest/export/GisExport.h"
#include "harvest/model/ResultsModel.h"
#include "harvest/run/HarvestMode.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/run/RunState.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QProgressDialog;
class QSpinBox;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace kestrine {

class CountryListModel;
class ExportJob;
class MapState;
class MapTownSource;
class MapWindow;
class HarvestRun;
class HttpTransfer;
class LinkLabel;
class PageEngine;
class StatusPanels;
class TabControl;
class TownMap;
class WindowsXPC;
struct RunButtons;

// The one window. It owns all state for the program's lifetime: the values in
// force (OutputFormat, OutputFolder, SiteAddress), the country list and names,
// the results, the run and every control.
class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Runs the load sequence once (if it has not run yet), then shows the window.
    void ShowWindow();
    // The load sequence; runs before the window is first shown.
    void Load();

    // Status panel procedures.
    void UpdateStatus(const QString& statusText);
    void UpdateCountry(const QString& countryCode);
    void UpdateQuery(const QString& searchQuery);
    void UpdateCities(qint32 countryCities);
    void UpdateTotalFound(qint32 totalFound);
    void UpdateQueries(qint32 queries);
    void UpdateCountriesDone(qint32 countries);

    // Values in force.
    const QString& OutputFormat() const { return outputFormat_; }
    const QString& OutputFolder() const { return outputFolder_; }
    const QString& SiteAddress() const { return siteAddress_; }
    const CountryNameMap& CountryNames() const { return countryNames_; }

    // Controls, named as designed (tests reach them through these).
    TabControl* SSTab1 = nullptr;
    StatusPanels* StatusBar = nullptr;
    QWidget* Frame1 = nullptr;
    QWidget* Frame2 = nullptr;
    QWidget* Frame3 = nullptr;
    // Database tab
    QPushButton* cmdRefreshCountries = nullptr;
    QPushButton* cmdSelectAllCountries = nullptr;
    QPushButton* cmdDeSelectAllCountries = nullptr;
    QTreeView* lvwCountries = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdPause = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdClearData = nullptr;
    QTreeView* lvwData = nullptr;
    // Settings tab
    QLabel* Label1 = nullptr;
    QPushButton* cmdDefaultFormat = nullptr;
    QPushButton* cmdCSVFormat = nullptr;
    QPushButton* cmdTabFormat = nullptr;
    QPlainTextEdit* txtFormat = nullptr;
    QLabel* Label2 = nullptr;
    LinkLabel* Label3 = nullptr;
    LinkLabel* Label4 = nullptr;
    LinkLabel* Label5 = nullptr;
    LinkLabel* Label7 = nullptr;
    LinkLabel* Label6 = nullptr;
    LinkLabel* Label8 = nullptr;
    LinkLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr;
    QLineEdit* txtDataFolder = nullptr;
    QPushButton* cmdDataFolderBrowse = nullptr;
    QPushButton* cmdOpenDataFolder = nullptr;
    QLabel* Label16 = nullptr; // "Site address"
    QLineEdit* txtSiteAddress = nullptr;
    QLabel* Label17 = nullptr; // what the site address is for
    QLabel* Label18 = nullptr; // "Least time between requests (ms)"
    QSpinBox* spnRequestInterval = nullptr;
    QCheckBox* chkCompleteHarvest = nullptr;
    QLabel* Label19 = nullptr;
    QSpinBox* spnConnections = nullptr;
    QPushButton* cmdSaveSettings = nullptr;
    QPushButton* cmdResetSettings = nullptr;
    QLabel* lblSaved = nullptr; // "Saved" after Save Changes
    // About tab
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label10 = nullptr;
    LinkLabel* lblOrvalis = nullptr;
    QLabel* Label11 = nullptr;
    LinkLabel* lblSupportEmail = nullptr;
    QLabel* Label12 = nullptr;
    LinkLabel* lblSalesEmail = nullptr;
    QWidget* Line1 = nullptr;
    QLabel* lblDisclaimer = nullptr;
    WindowsXPC* WindowsXPC1 = nullptr;
    // Map tab
    QWidget* Frame4 = nullptr;
    QPushButton* cmdMapZoomIn = nullptr;
    QPushButton* cmdMapZoomOut = nullptr;
    QPushButton* cmdMapFit = nullptr;
    QLabel* lblMapColour = nullptr;
    QComboBox* cboMapColour = nullptr;
    QPushButton* cmdMapWindow = nullptr; // the map in a window of its own
    QLabel* lblMapSource = nullptr;      // which towns the map shows
    QPushButton* cmdExport = nullptr;
    TownMap* mapTowns = nullptr;
    QProgressBar* prgRun = nullptr; // the run's estimated progress
    QLabel* lblHarvestMode = nullptr; // which harvest Start runs

    // The hidden page engine and the run it drives.
    PageEngine* WebBrowser1 = nullptr;
    HarvestRun* Run() const { return run_; }
    // The results list (lvwData's rows): the towns of the run, or of the last one.
    ResultsModel* Results() const { return results_; }
    MapTownSource* MapSource() const { return mapSource_; }
    MapWindow* MapWindowIfOpen() const { return mapWindow_; }
    HttpTransfer* Inet1 = nullptr;
    CountryListModel* CountryList() const { return countryModel_; }

    bool loaded() const { return loaded_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildDatabaseTab();
    void BuildSettingsTab();
    void BuildAboutTab();
    void BuildMapTab();

    void Unload();
    void PlaceWindow(const QPoint& stored);
    void PlaceWithFrame();
    void SetRunButtons(const RunButtons& buttons);
    // Tooltips and Alt+letter access keys of every control.
    void AddHelp();
    // Start and Refresh name the site they talk to in their tooltips.
    void ShowSiteInToolTips();

    // Load steps and wiring that reach the country list and the run.
    void WireDatabaseTab();
    void CreateOutputFolderAtLoad();
    bool MakeOutputFolderOrTell();
    void WireCountryList();
    void ParkPageEngine();
    void SetCountryColumn();
    void LoadCountryList();
    void SetResultColumns();
    void ClearResultsAtLoad();
    void StopRunForClose();
    void ApplySettingsToRun();
    void ShowRunState(); // the run began, paused, resumed or ended
    void ShowEmptyListCounters();
    void ShowProgress(double share);
    void ResetProgress();
    static constexpr int kProgressBarHeight = 8; // pixels: thinner is not seen
    void StartHarvest();
    // Continue, Start Afresh or Cancel (none) when the folder holds unfinished harvests.
    std::optional<HarvestRun::Resume> AskHowToStart(const QString& folder);
    qint32 CountriesSelectedForPanel() const;
    static QString DefaultTemplate();
    static QString CsvTemplate();
    static QString TabTemplate();
    static QString DefaultOutputFolder();
    void LoadRequestInterval();
    void LoadHarvestMode();
    static constexpr int kMaxRequestIntervalMs = 600000;

    // Database tab handlers
    void cmdRefreshCountries_Click();
    void cmdSelectAllCountries_Click();
    void cmdDeSelectAllCountries_Click();
    void lvwCountries_Click(const QModelIndex& index);
    void cmdStart_Click();
    void cmdPause_Click();
    void cmdStop_Click();
    void cmdClearData_Click();

    // Settings tab handlers
    void SetTemplateText(const QString& text);
    void InsertIntoTemplate(const QString& text);
    bool cmdSaveSettings_Click(); // true when saved
    bool SaveSettingsGuarded();
    // What the Settings tab's boxes showed when last loaded or saved.
    struct SettingsBoxes {
        QString format, folder, site;
        int interval = 0;
        bool complete = false;
        int connections = 0;
    };
    SettingsBoxes CurrentSettingsBoxes() const;
    void KeepShownSettings();
    QStringList EditedSettings() const; // in the user's words; empty when nothing is edited
    // Asks about edits not saved; false when the user chose to stay (or saving failed).
    bool SettledSettings(const QString& leaving);
    void WatchLeavingSettings();
    void cmdDataFolderBrowse_Click();
    void cmdOpenDataFolder_Click();

    // Map tab handler
    void cmdExport_Click();
    void ExportEnded(const GisExportReport& report);
    void OpenMapWindow();
    // The map reads the output folder anew (settle: a run has ended).
    void ReadMapFolder(bool settle);
    void LoadMapColouring();
    void EndExport();

    // Runs a handler; an error it raises is shown naming what failed, and the
    // program goes on.
    void Guarded(const QString& whatFailed, const std::function<void()>& handler);

    QString outputFormat_;
    QString outputFolder_;
    QString siteAddress_;
    int requestIntervalMs_ = 0; // RequestInterval
    HarvestMode harvestMode_ = HarvestMode::Default; // HarvestMode
    int connections_ = kDefaultConnections;           // Connections
    CountryNameMap countryNames_;
    HarvestRun* run_ = nullptr;
    ResultsModel* results_ = nullptr;
    CountryListModel* countryModel_ = nullptr;
    std::unique_ptr<CountriesToVisit> toVisit_; // the run's view of countryModel_
    qint32 countriesSelected_ = 0; // as the run last reported it
    double shareAtStart_ = -1;     // the run's first progress report; -1 before it
    QElapsedTimer runClock_;       // since that report
    double lastShare_ = 0;         // the run's last progress report
    MapTownSource* mapSource_ = nullptr;
    MapWindow* mapWindow_ = nullptr;
    MapState* mapState_ = nullptr; // the tab's and the window's colouring and view
    ExportJob* exportJob_ = nullptr;             // the export in progress
    QProgressDialog* exportProgress_ = nullptr;  // its progress and Cancel
    QPoint storedPlace_;       // where the window's frame is to lie
    bool framePlaced_ = false; // placed again once the frame was known
    bool loaded_ = false;
    bool closing_ = false;
    SettingsBoxes shownSettings_;
    int shownTab_ = -1;
    bool askingToLeave_ = false;
};

} // namespace kestrine
