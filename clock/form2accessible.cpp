/*
 * Gives the clock window its screen-reader interface. A factory, registered once by install, hands
 * Qt a Form2Accessible for any object whose class name is Form2. That interface adds a show-menu
 * action, which reaches the window's key handler as a Menu key press.
 */
#include "form2accessible.h"

#include "form2.h"

namespace {

QAccessibleInterface *clockInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("Form2"))
        return new Form2Accessible(static_cast<Form2 *>(object));
    return nullptr;
}

} // namespace

Form2Accessible::Form2Accessible(Form2 *clock)
    : QAccessibleWidget(clock)
{
}

void Form2Accessible::install()
{
    // A static local's initialiser runs once per process, so a second Form2 does not register the
    // factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(clockInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

QStringList Form2Accessible::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    // Listed only while the window is enabled, and not a second time if the base interface already
    // lists it.
    if (widget()->isEnabled() && !names.contains(showMenuAction()))
        names << showMenuAction();
    return names;
}

void Form2Accessible::doAction(const QString &actionName)
{
    if (actionName == showMenuAction()) {
        if (widget()->isEnabled())
            static_cast<Form2 *>(widget())->Form_KeyDown(Qt::Key_Menu, Qt::NoModifier);
    } else {
        QAccessibleWidget::doAction(actionName);
    }
}

QStringList Form2Accessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == showMenuAction())
        return {QStringLiteral("Menu"), QStringLiteral("Shift+F10")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
