// What a screen reader finds: every control of the window and of the map's
// window that takes input or acts has a name, walked as the accessibility
// bridge walks them (from the window down through the accessible children).
#include "app/WindowSuite.h"

#include "app/TabControl.h"
#include "app/frmMain.h"
#include "app/map/MapWindow.h"

#include <QAccessible>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using namespace kestrine;
using namespace kestrine::test;

namespace {

bool TakesInputOrActs(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
        return true;
    default:
        return false;
    }
}

// "role (object name)" of every unnamed control under the interface; counts the named ones.
void Walk(QAccessibleInterface* node, QStringList& unnamed, int& named, int depth = 0)
{
    if (!node || !node->isValid() || depth > 40)
        return;
    const QAccessible::State state = node->state();
    if (!state.invisible && TakesInputOrActs(node->role())) {
        const QObject* object = node->object();
        const QString what = QStringLiteral("%1 (%2)").arg(
            QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role())),
            object ? object->objectName() + u' ' + QString::fromLatin1(object->metaObject()->className()) : QString());
        if (node->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << what;
        else
            ++named;
    }
    // Rows and cells of the lists are their content, not controls.
    if (node->role() == QAccessible::Tree || node->role() == QAccessible::Table || node->role() == QAccessible::List)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        Walk(node->child(i), unnamed, named, depth + 1);
}

} // namespace

class AccessibilityTest : public WindowSuite {
    Q_OBJECT

private slots:
    void init()
    {
        QAccessible::setActive(true);
        openWindow();
    }
    void cleanup() { closeWindow(); }

    void everyControlOnEveryTabHasAName_data()
    {
        QTest::addColumn<int>("tab");
        for (int tab = 0; tab < 4; ++tab)
            QTest::addRow("tab %d", tab) << tab;
    }
    void everyControlOnEveryTabHasAName()
    {
        QFETCH(int, tab);
        window_->SSTab1->setTab(tab);
        QStringList unnamed;
        int named = 0;
        Walk(QAccessible::queryAccessibleInterface(window_.get()), unnamed, named);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
        QVERIFY(named >= 4); // at least the four tabs were reached
    }

    void everyControlOfTheMapsWindowHasAName()
    {
        window_->SSTab1->setTab(3);
        window_->cmdMapWindow->click();
        MapWindow* own = window_->MapWindowIfOpen();
        QVERIFY(own && own->isVisible());
        QStringList unnamed;
        int named = 0;
        Walk(QAccessible::queryAccessibleInterface(own), unnamed, named);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
        QVERIFY(named >= 4);
    }

    // A box that chooses is named by what it chooses, whatever it shows.
    void theColourBoxIsNamedByWhatItChooses()
    {
        for (QComboBox* box : {window_->cboMapColour, static_cast<QComboBox*>(nullptr)}) {
            if (!box) {
                window_->cmdMapWindow->click();
                box = window_->MapWindowIfOpen()->colourBox();
            }
            for (int index : {0, 1}) {
                box->setCurrentIndex(index);
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
                QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Colour by"));
                QCOMPARE(face->text(QAccessible::Value), box->currentText());
            }
        }
        // The signs of the zoom buttons are read as words.
        QCOMPARE(QAccessible::queryAccessibleInterface(window_->cmdMapZoomOut)->text(QAccessible::Name),
                 QStringLiteral("Zoom out"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
