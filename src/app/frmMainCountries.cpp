#include "app/frmMain.h"
namespace kestrine {
void frmMain::WireCountryList() {}
void frmMain::SetCountryColumn() {}
void frmMain::LoadCountryList() {}
void frmMain::cmdRefreshCountries_Click() {}
void frmMain::cmdSelectAllCountries_Click() {}
void frmMain::cmdDeSelectAllCountries_Click() {}
void frmMain::lvwCountries_Click(const QModelIndex&) {}
}
