#include "form2.h"

#include "app/failure.h"
#include "app/twips.h"
#include "app/windows.h"
#include "colourtarget.h"
#include "datetimetexts.h"
#include "form2accessible.h"
#include "panelfont.h"
#include "panellabel.h"
#include "secondtimer.h"
#include "settings/form1.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace {

QFont panelFont(const QStringList &families, qreal pointSize, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// Timer1 ticks once a second, each tick at a whole second of the wall clock, so that a new
// minute shows as it begins; a step of the clock or a resume is followed by a tick at once.
constexpr int Period = 1000;

// The clock's own client area, and the room left each side of a date panel too wide for it:
// the time panel's own margin.
constexpr QSize ClientArea = Twips::size(1335, 915);
constexpr int SideMargin = Twips::toPixels(120);

} // namespace

Form2::Form2()
    : Form(QStringLiteral("Varnelo"))
    , Timer1(new SecondTimer(this))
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
    connect(Timer1, &SecondTimer::timeout, this, &Form2::Timer1_Timer);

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
    Label2->setCaption(timeText());
    Timer1->start();
    // A digit's first drawing loads and emboldens its glyph, half the cost of the time
    // panel's repaint: done once, right after loading, so that no new minute waits for it.
    QTimer::singleShot(0, Label2, [this] {
        Failure::untrapped([this] { Label2->preloadGlyphs(QStringLiteral("0123456789:")); });
    });
}

void Form2::Timer1_Timer()
{
    Failure::untrapped([this] {
        const qint64 wall = CurrentTime::msecsSinceEpoch();
        const QString time = timeText();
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

QString Form2::timeText()
{
    const QDateTime now = CurrentTime::now();
    const QTime time = now.time();
    const int minute = time.hour() * 60 + time.minute();
    const QLocale locale;
    if (minute != m_timeMinute || locale != m_timeLocale) {
        m_timeText = TimeText(now);
        m_timeMinute = minute;
        m_timeLocale = locale;
    }
    return m_timeText;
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
