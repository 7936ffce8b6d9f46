// The About tab: title, version, maker's lines, legal notice and three links.
#include "app/frmMain.h"

#include "KestrineConfig.h"
#include "app/Controls.h"
#include "app/TabControl.h"
#include "shell/mShell.h"

#include <QFrame>

namespace kestrine {

namespace {

// Builds the About tab from top to bottom: title and version, two lines of text, three link rows,
// a divider and the legal notice. The widgets are kept in the window's fields as they are placed
// in Frame3, and the links are connected last, once all three exist. A click goes through OpenLink
// to OpenDocument, with the address taken from the configuration's macros and not from the label's
// text.
const QColor LinkBlue(0, 0, 192);

void OpenLink(const QString& address)
{
    // The result is not examined: with no handler registered nothing visible happens.
    OpenDocument(address, QStringLiteral("Open"), QString(), QString(), SW_HIDE);
}

} // namespace

void frmMain::BuildAboutTab()
{
    Frame3 = PlaceTabFrame(SSTab1, "Frame3", QStringLiteral("About"), 180, 405, 12300, 6360);

    lblTitle = PlaceLabel(Frame3, "lblTitle", QStringLiteral("Kestrine"), 720, 540, 4725, 360);
    // Works on a copy of the label's font, so the family stays and only size and weight change: 10
    // points become 18. Nothing shows until setFont hands the copy back.
    QFont titleFont = lblTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    // Only the text colour is replaced, so the title stays black under a theme with light text.
    // The same palette serves the disclaimer below.
    QPalette black = lblTitle->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lblTitle->setPalette(black);

    lblVersion = PlaceLabel(Frame3, "lblVersion", QStringLiteral("Version"), 720, 960, 4725, 225);
    Label9 = PlaceLabel(Frame3, "Label9", QStringLiteral("Copyright \u00A9 2004-2026 Orvalis Software. All rights reserved."),
                        720, 1320, 4695, 255);
    Label15 = PlaceLabel(Frame3, "Label15", QStringLiteral("Written by the Orvalis Software development team."), 720,
                         1680, 4815, 255);

    Label10 = PlaceLabel(Frame3, "Label10", QStringLiteral("Website address:"), 720, 2115, 1275, 195);
    lblOrvalis = PlaceLink(Frame3, "lblOrvalis", QStringLiteral(KESTRINE_WEB_ADDRESS), 2220, 2115, 2550, 255, LinkBlue);
    Label11 = PlaceLabel(Frame3, "Label11", QStringLiteral("Support Email:"), 720, 2415, 1155, 255);
    lblSupportEmail =
        PlaceLink(Frame3, "lblSupportEmail", QStringLiteral(KESTRINE_SUPPORT_MAIL), 2235, 2415, 2580, 255, LinkBlue);
    Label12 = PlaceLabel(Frame3, "Label12", QStringLiteral("Sales Emails:"), 720, 2745, 975, 255);
    lblSalesEmail =
        PlaceLink(Frame3, "lblSalesEmail", QStringLiteral(KESTRINE_SALES_MAIL), 2220, 2775, 2580, 255, LinkBlue);

    // Two lines at one place: a grey line of width 2 over a white one gives an etched look.
    auto* line2 = Place<QFrame>(Frame3, "Line2", 720, 3195, 6885 - 720, 30);
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Sunken);
    Line1 = line2;

    lblDisclaimer = PlaceLabel(
        Frame3, "lblDisclaimer",
        QStringLiteral("Warning: this computer program is protected by copyright law and international treaties. "
                       "Unauthorized reproduction or distribution of this program, or any portion of it, may result "
                       "in severe civil and criminal penalties, and will be prosecuted to the maximum extent possible "
                       "under the law."),
        720, 3330, 6210, 900);
    // The notice is far longer than one line of its box, so it wraps; it is aligned to the top
    // because a label centres its text vertically by default.
    lblDisclaimer->setWordWrap(true);
    lblDisclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDisclaimer->setPalette(black);

    connect(lblOrvalis, &LinkLabel::clicked, this, [] { OpenLink(QStringLiteral(KESTRINE_WEB_ADDRESS)); });
    // The label shows the bare address; the mailto: scheme is added here so that the system looks
    // for a mail program.
    connect(lblSupportEmail, &LinkLabel::clicked, this,
            [] { OpenLink(QStringLiteral("mailto:") + QStringLiteral(KESTRINE_SUPPORT_MAIL)); });
    connect(lblSalesEmail, &LinkLabel::clicked, this,
            [] { OpenLink(QStringLiteral("mailto:") + QStringLiteral(KESTRINE_SALES_MAIL)); });
}

} // namespace kestrine
