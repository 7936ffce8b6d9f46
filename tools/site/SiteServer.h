#pragma once

// Puts the site's routes on an HTTP server:
//   GET  /countries.aspx                            the country index
//   GET  /selecttown.asp?CountryID=XX&loc=...       the search page of a country
//   GET  /selecttown.asp?Search=..&CountryID=XX     the result page (form sent by GET)
//   POST /selecttown.asp  (form fields in the body) the result page (form sent by POST)

#include "site/Gazetteer.h"
#include "site/PageBreakage.h"
#include "site/SitePages.h"

#include <chrono>

namespace httplib {
class Server;
}

namespace kestrine::site {

struct SiteOptions {
    FormMethod formMethod = FormMethod::Get;
    std::chrono::milliseconds delay{0}; // added before every answer
    bool formOnResults = false;         // result pages carry the search form again
    NameDisplay display;                // how result pages show town names
    BreakageRule breakage;              // which result pages come broken, and how
};

// The gazetteer must outlive the server. It holds how the site matches and
// orders names (its SearchRules).
void MountSite(httplib::Server& server, const Gazetteer& gazetteer, const SiteOptions& options);

} // namespace kestrine::site
