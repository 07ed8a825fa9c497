#include "form2.h"

#include "app/failure.h"
#include "app/twips.h"
#include "app/windows.h"
#include "colourtarget.h"
#include "datetimetexts.h"
#include "form2accessible.h"
#include "panelfont.h"
#include "panellabel.h"
#include "settings/form1.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace {

QFont panelFont(const QStringList &families, qreal pointSize, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// Timer1 ticks at each whole second of the wall clock, as soon after it as the event loop
// wakes. Its period is anchored at a whole second itself: a tick that has to find the step
// comes this long before one, waits out the rest, and starts the period there. A period
// started at a late tick would keep that tick's delay for good.
constexpr int Period = 1000;
constexpr int Lead = 4;
// A steady tick later than this into its second was held up, or the clock was set or the
// machine slept; in the last two cases Timer1 finds the step again.
constexpr int InStep = 5;

// The clock's own client area, and the room left each side of a date panel too wide for it:
// the time panel's own margin.
constexpr QSize ClientArea = Twips::size(1335, 915);
constexpr int SideMargin = Twips::toPixels(120);

int intoSecond(qint64 wallMsecs)
{
    return int(((wallMsecs % Period) + Period) % Period);
}

// The event loop wakes up to a millisecond or two after a timer's deadline (glib's rounding,
// the kernel's slack of a thousandth of a long wait), a short sleep within the kernel's 50 us.
// So the tick before a new minute comes a lead early and waits for the minute itself: one
// short sleep a minute, and the new minute is on screen as it begins.
bool startsMinute(qint64 wholeSecond)
{
    return wholeSecond / Period % 60 == 0;
}

} // namespace

Form2::Form2()
    : Form(QStringLiteral("Varnelo"))
    , Timer1(new QTimer(this))
    , Label2(new PanelLabel(this))
    , Label1(new PanelLabel(this))
    , m_areaWidth(ClientArea.width())
    , m_fixedSize(resizableMeansMaximisable())
{
    setObjectName(QStringLiteral("Form2"));
    Form2Accessible::install();
    setClientSize(ClientArea);

    const QStringList families = PanelFont::families(QFontDatabase::families());

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(Period);
    // A coarse timer (Qt's default) shifts its deadline to align with other timers and then
    // wakes the program early now and then for nothing; the clock wakes once a second.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &Form2::Timer1_Timer);

    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(panelFont(families, 15.75, true));
    Label2->setGeometry(Twips::rect(120, 480, 1095, 375));
    // A screen reader reads the panel's text as its name, and this as what it is.
    Label2->setAccessibleDescription(QStringLiteral(u"時刻"));

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(panelFont(families, 8.25, false));
    Label1->setAccessibleDescription(QStringLiteral(u"日付"));
    // Empty it is 135 x 225 twips at left 600; it grows with its text about the client
    // area's centre line, 1335 / 2 twips from the left edge.
    Label1->setAutoSize(Twips::size(135, 225), Twips::toPixels(120), m_areaWidth);
}

quint32 Form2::backColor() const
{
    return ColourTarget::get(this, QPalette::Window);
}

void Form2::setBackColor(quint32 value)
{
    ColourTarget::set(this, QPalette::Window, value);
}

void Form2::Form_Load()
{
    m_dateReadAt = CurrentTime::msecsSinceEpoch();
    setDate(DateText());
    Label2->setCaption(TimeText());
    // The first tick finds the step, so that every minute shows as it begins, not up to a
    // second late at whatever phase the window loaded. The clock is read again after the
    // panels, whose first layout loads the fonts.
    Timer1->start(std::max(0, Period - intoSecond(CurrentTime::msecsSinceEpoch()) - Lead));
}

void Form2::Timer1_Timer()
{
    Failure::untrapped([this] {
        // The step first, then the texts: a tick that waits for the whole second shows it.
        const qint64 wall = keepTimer1InStep(CurrentTime::msecsSinceEpoch());
        const QString time = TimeText();
        // The date changes only with the time text (midnight, a new time zone) or with a
        // step of the clock; within a minute of the last reading it is not read again.
        if (time != Label2->text() || wall < m_dateReadAt || wall >= m_dateReadAt + 60000) {
            m_dateReadAt = wall;
            const QString date = DateText();
            if (date != Label1->text())
                setDate(date);
        }
        Label2->setCaption(time);
    });
}

void Form2::setDate(const QString &date)
{
    Label1->setCaption(date);
    // Where the short weekday is long (segunda, چهارشنبه) the date panel outgrows the
    // 89-pixel client area. The area then widens to hold it whole with the time panel's
    // margins, both panels on its centre line; a date that fits leaves all as it was.
    const int panel = Label1->width();
    const int area = panel <= ClientArea.width() ? ClientArea.width() : panel + 2 * SideMargin;
    if (area == m_areaWidth)
        return;
    const int before = m_areaWidth;
    m_areaWidth = area;
    Label1->setCentreLine(area);
    Label2->move((area - Label2->width()) / 2, Label2->y());
    // The window follows the area, except that a window the user has widened by hand keeps
    // its width while it holds the panel.
    setClientSize(QSize(width() == before ? area : qMax(width(), area), height()));
}

void Form2::setClientSize(QSize size)
{
    // A window without a maximise button that the compositor still maximises (kwin by its
    // shortcut and its title bar, mutter by Super+Up) would leave both panels in a corner of
    // the screen. One of a single size is not maximised, and a tiling compositor (sway) floats
    // it at that size rather than stretch it over the workspace.
    if (m_fixedSize)
        setFixedSize(size);
    else
        resize(size);
}

qint64 Form2::keepTimer1InStep(qint64 wallMsecs)
{
    const int into = intoSecond(wallMsecs);
    const int toNext = Period - into;
    const qint64 second = wallMsecs + toNext;
    if (Timer1->interval() == Period && !startsMinute(second)) {
        // Steady: the period's own anchor keeps the phase, whatever delay this tick had.
        if (into < InStep)
            return wallMsecs;
        // A tick held up by a busy machine leaves the anchor too: the next one still comes at
        // a whole second, unless the wall clock itself was set meanwhile.
        const int next = intoSecond(wallMsecs + Timer1->remainingTime());
        if (next <= 2 || next >= Period - 2)
            return wallMsecs;
    }
    if (toNext > Lead) {
        Timer1->start(toNext - Lead);
        return wallMsecs;
    }
    CurrentTime::sleepUntil(second);
    Timer1->start(startsMinute(second + Period) ? Period - Lead : Period);
    return CurrentTime::msecsSinceEpoch();
}

void Form2::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    Form_MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void Form2::Form_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    openSettings();
}

void Form2::openSettings()
{
    Failure::untrapped([] { Windows::get<Form1>()->Show(); });
}

void Form2::keyPressEvent(QKeyEvent *event)
{
    if (!Form_KeyDown(event->key(), event->modifiers()))
        Form::keyPressEvent(event);
}

bool Form2::Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift)
{
    // The keyboard's way to what a press on the frame does.
    const bool menuKey = KeyCode == Qt::Key_Menu
            || (KeyCode == Qt::Key_F10 && (Shift & ~Qt::KeypadModifier) == Qt::ShiftModifier);
    if (menuKey)
        openSettings();
    return menuKey;
}
