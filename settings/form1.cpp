#include "form1.h"

#include "app/failure.h"
#include "app/twips.h"
#include "app/windows.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "commondialog.h"
#include "form1layout.h"

#include <QEvent>
#include <QPushButton>

#include <algorithm>

namespace {

using namespace Form1Layout;

QPushButton *commandButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

Form1::Form1()
    : Form(QStringLiteral(u"設定"))
    , CommonDialog1(new CommonDialog(this))
    , Command1(commandButton(this, "Command1", QStringLiteral(u"外フレーム色")))
    , Command2(commandButton(this, "Command2", QStringLiteral(u"日付文字盤色")))
    , Command3(commandButton(this, "Command3", QStringLiteral(u"時間文字盤色")))
    , Command5(commandButton(this, "Command5", QStringLiteral(u"日付文字色")))
    , Command6(commandButton(this, "Command6", QStringLiteral(u"時間文字色")))
    , Command4(commandButton(this, "Command4", QStringLiteral(u"設定の終了")))
{
    setObjectName(QStringLiteral("Form1"));
    CommonDialog1->setObjectName(QStringLiteral("CommonDialog1"));
    layOut();

    // The closing button comes fourth in the tab order although it stands last.
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    setTabOrder(Command4, Command5);
    setTabOrder(Command5, Command6);
    Command1->setFocus();

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &Form1::Command6_Click);
}

double Form1::layoutScale() const
{
    // The buttons use the desktop's font, which may be larger than the one the layout was
    // made for: the whole window grows alike, by the least factor that gives every caption
    // the room its button asks for, with the style's margins.
    const QSize room = Twips::size(ButtonWidth, ButtonHeight);
    double scale = 1;
    for (const QPushButton *button : buttons()) {
        const QSize needed = button->sizeHint();
        scale = std::max({scale, double(needed.width()) / room.width(),
                          double(needed.height()) / room.height()});
    }
    return scale;
}

void Form1::layOut()
{
    const double scale = layoutScale();
    const QList<QPushButton *> all = buttons();
    for (qsizetype i = 0; i < all.size(); ++i)
        all[i]->setGeometry(
                Twips::rect(ButtonLeft, ButtonTops[i], ButtonWidth, ButtonHeight, scale));
    setFixedSize(Twips::size(ClientWidth, ClientHeight, scale));
}

bool Form1::event(QEvent *event)
{
    // A button asks for other room: the desktop's font or style changed while the window is
    // open. Its captions are measured anew.
    if (event->type() == QEvent::LayoutRequest)
        layOut();
    return Form::event(event);
}

void Form1::chooseColour(ColourSetter setColour)
{
    CommonDialog1->setCancelError(true);
    // From here on any failure, Cancel included, ends the choice quietly; nothing is changed
    // unless the colour has been written.
    try {
        // Open on the current colour (1), with the custom colours shown (2), and 64, which
        // the dialog has no use for.
        CommonDialog1->setFlags(67);
        CommonDialog1->ShowColor();
        // Unloaded while the dialog was open: the choice goes with the window.
        if (isUnloaded())
            return;
        Form2 *clock = Windows::get<Form2>();
        setColour(clock, CommonDialog1->Color());
        // The clock may have been closed meanwhile; it comes back with the new colour
        // rather than leave the program running without a visible window.
        if (!clock->isVisible())
            clock->show();
    } catch (...) {
    }
}

void Form1::Command1_Click()
{
    chooseColour([](Form2 *clock, quint32 value) { clock->setBackColor(value); });
}

void Form1::Command2_Click()
{
    chooseColour([](Form2 *clock, quint32 value) { clock->label1()->setBackColor(value); });
}

void Form1::Command3_Click()
{
    chooseColour([](Form2 *clock, quint32 value) { clock->label2()->setBackColor(value); });
}

void Form1::Command4_Click()
{
    Failure::untrapped([this] { Unload(); });
}

void Form1::Command5_Click()
{
    chooseColour([](Form2 *clock, quint32 value) { clock->label1()->setForeColor(value); });
}

void Form1::Command6_Click()
{
    chooseColour([](Form2 *clock, quint32 value) { clock->label2()->setForeColor(value); });
}
