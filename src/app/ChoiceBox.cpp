/*
 * Gives each ChoiceBox its own accessible interface, through a factory that the first box built
 * installs. Qt asks the factory with an object's class name; it answers for a ChoiceBox and
 * returns null for other classes, which leaves them to Qt's own interfaces.
 */
#include "app/ChoiceBox.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace kestrine {

namespace {

class ChoiceBoxAccessible : public QAccessibleWidget {
public:
    explicit ChoiceBoxAccessible(ChoiceBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* box = static_cast<const ChoiceBox*>(widget());
        switch (t) {
        case QAccessible::Name:
            if (!box->accessibleName().isEmpty())
                return box->accessibleName();
            return QAccessibleWidget::text(t); // the buddy label's text
        case QAccessible::Value:
            return box->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        auto* box = static_cast<ChoiceBox*>(widget());
        if (action == showMenuAction() || action == pressAction())
            box->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* MakeChoiceBoxAccessible(const QString& className, QObject* object)
{
    // The meta-object's class name includes the namespace, so a bare "ChoiceBox" would never
    // match.
    if (className == QLatin1String("kestrine::ChoiceBox"))
        if (auto* box = qobject_cast<ChoiceBox*>(object))
            return new ChoiceBoxAccessible(box);
    return nullptr;
}

} // namespace

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent)
{
    // The static's initialiser runs once, however many boxes are built; a plain call here would
    // install the factory again with every box.
    static const bool installed = [] {
        QAccessible::installFactory(MakeChoiceBoxAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace kestrine
