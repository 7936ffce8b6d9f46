#pragma once

// A result page's tables read off the page engine into the plain rows that
// the row rules take; kept apart from those rules, which need no engine.

#include "harvest/rules/ResultRows.h"
#include "harvest/rules/TownTableShape.h"

#include <QList>

namespace kestrine {

class HtmlElement;

// The rows of a result table from row 1 on, up to and including the first row
// of four cells or fewer.
QList<RowCells> TableRowCells(const HtmlElement& table);

// The page's tables in document order (at least three) and its body.
TownTablePage ReadTownTablePage(const QList<HtmlElement>& tables, const HtmlElement& body);

} // namespace kestrine
