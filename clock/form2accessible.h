#pragma once

#include <QAccessibleWidget>

class Form2;

// The clock window as a screen reader sees it: Qt's window interface with one more action,
// "show menu", which opens the settings window as the context-menu key does.
class Form2Accessible : public QAccessibleWidget
{
public:
    explicit Form2Accessible(Form2 *clock);

    // Makes Qt use this interface for the clock window; once per process.
    static void install();

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;
};
