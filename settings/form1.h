#pragma once

#include "app/form.h"

#include <QList>

class CommonDialog;
class Form2;
class QPushButton;

// The settings window: five buttons pick colours for the clock window, the sixth closes it.
class Form1 : public Form
{
    Q_OBJECT

public:
    Form1();

    CommonDialog *commonDialog1() const { return CommonDialog1; }

protected:
    bool event(QEvent *event) override;

private:
    QList<QPushButton *> buttons() const
    {
        return {Command1, Command2, Command3, Command5, Command6, Command4};
    }
    double layoutScale() const;
    void layOut();

    // Writes the chosen colour value into one of the clock's colours.
    using ColourSetter = void (*)(Form2 *clock, quint32 value);
    void chooseColour(ColourSetter setColour);

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();

    CommonDialog *CommonDialog1;
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    QPushButton *Command5;
    QPushButton *Command6;
    QPushButton *Command4;
};
