#include "testsupport.h"

#include "clock/datetimetexts.h"
#include "clock/form2.h"
#include "clock/panellabel.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>

FixedClock::FixedClock(const QDateTime &now)
    : m_now(now)
{
    CurrentTime::setSource([this] { return m_now; });
}

FixedClock::~FixedClock()
{
    CurrentTime::setSource({});
}

ColorDialogAnswerer::ColorDialogAnswerer()
{
    m_poll.setInterval(5);
    connect(&m_poll, &QTimer::timeout, this, &ColorDialogAnswerer::poll);
    m_poll.start();
}

void ColorDialogAnswerer::answerWith(const QColor &colour, std::function<bool()> ready)
{
    m_colour = colour;
    m_ready = std::move(ready);
}

void ColorDialogAnswerer::poll()
{
    QColorDialog *dialog = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<QColorDialog *>(window); found && found->isVisible())
            dialog = found;
    }
    if (!dialog || dialog->property("answered").toBool())
        return;
    if (!dialog->property("seen").toBool()) {
        dialog->setProperty("seen", true);
        ++opened;
        openedOn = dialog->currentColor();
        title = dialog->windowTitle();
        modality = dialog->windowModality();
    }
    if (m_ready && !m_ready())
        return;
    dialog->setProperty("answered", true);
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    if (m_colour.isValid()) {
        dialog->setCurrentColor(m_colour);
        buttons->button(QDialogButtonBox::Ok)->click();
    } else {
        buttons->button(QDialogButtonBox::Cancel)->click();
    }
}

QList<quint32> colourTargets(Form2 *clock)
{
    return {clock->backColor(), clock->label1()->backColor(), clock->label2()->backColor(),
            clock->label1()->foreColor(), clock->label2()->foreColor()};
}

void tick(Form2 *clock)
{
    QTimer *timer = clock->findChild<QTimer *>(QStringLiteral("Timer1"));
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
}
