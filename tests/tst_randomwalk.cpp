#include "app/application.h"
#include "app/windows.h"
#include "clock/colourvalue.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "settings/commondialog.h"
#include "settings/form1.h"
#include "testsupport.h"

#include <QLocale>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

using namespace Qt::StringLiterals;

// A seeded random walk over what a person can do with the two windows, checked after every
// step against a small model of what the program should show.
//   VARNELO_WALK_SEED=N   replays the walk with seed N (it is printed on failure)
//   VARNELO_WALK_STEPS=N  walks N steps
namespace {

struct Model
{
    bool clockLoaded = false;
    bool settingsLoaded = false;
    int quits = 0;
    QList<quint32> colours;
    quint32 picker = 0;
    QString date;
    QString time;
};

int countWindows(const char *className)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return int(std::count_if(windows.begin(), windows.end(),
                             [className](QWidget *w) { return w->inherits(className); }));
}

} // namespace

class RandomWalkTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void walk();

private:
    QString check() const;
    QString expectedDate() const;
    QString expectedTime() const;
    void loadClockInModel();
    void step();
    void passTime(int seconds, const char *what);
    void pressClock(int where, Qt::MouseButton button);
    void closeClock();
    // The settings window closed with its closing button (its own Unload), or by the desktop,
    // which a colour dialog open over it turns down.
    void closeSettings(bool withButton, bool underDialog = false);
    bool actWhileTheDialogIsOpen(Form1 *owner);

    QRandomGenerator m_random;
    QDateTime m_now;
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<ColorDialogAnswerer> m_answerer;
    QList<quint32> m_defaults;
    Model m_model;
    QStringList m_steps;
    int m_quits = 0;
};

void RandomWalkTest::loadClockInModel()
{
    m_model.clockLoaded = true;
    m_model.colours = m_defaults;
    m_model.date = expectedDate();
    m_model.time = expectedTime();
}

// The date the clock should show now, worked out without the program's formatter.
QString RandomWalkTest::expectedDate() const
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(m_now.date(), u"M月d日(ddd)"_s);
}

// The time likewise: the 24-hour clock, the hour without a leading zero.
QString RandomWalkTest::expectedTime() const
{
    return u"%1:%2"_s.arg(m_now.time().hour()).arg(m_now.time().minute(), 2, 10, QChar(u'0'));
}

QString RandomWalkTest::check() const
{
    if (countWindows("Form1") > 1 || countWindows("Form2") > 1)
        return QStringLiteral("more than one window of a kind");
    if (Windows::isLoaded<Form2>() != m_model.clockLoaded)
        return QStringLiteral("clock loaded: %1").arg(Windows::isLoaded<Form2>());
    if (Windows::isLoaded<Form1>() != m_model.settingsLoaded)
        return QStringLiteral("settings loaded: %1").arg(Windows::isLoaded<Form1>());
    if (m_quits != m_model.quits)
        return QStringLiteral("asked to quit %1 times, expected %2")
                .arg(m_quits)
                .arg(m_model.quits);
    if (m_model.clockLoaded) {
        Form2 *clock = Windows::get<Form2>();
        if (!clock->isVisible())
            return QStringLiteral("clock loaded but hidden");
        if (colourTargets(clock) != m_model.colours)
            return QStringLiteral("colours differ");
        if (clock->label2()->text() != m_model.time)
            return QStringLiteral("time %1, expected %2")
                    .arg(clock->label2()->text(), m_model.time);
        if (clock->label1()->text() != m_model.date)
            return QStringLiteral("date %1, expected %2")
                    .arg(clock->label1()->text(), m_model.date);
    }
    if (m_model.settingsLoaded) {
        Form1 *settings = Windows::get<Form1>();
        if (!settings->isVisible())
            return QStringLiteral("settings loaded but hidden");
        if (settings->commonDialog1()->Color() != m_model.picker)
            return QStringLiteral("picker %1, expected %2")
                    .arg(settings->commonDialog1()->Color(), 6, 16)
                    .arg(m_model.picker, 6, 16);
    }
    return {};
}

void RandomWalkTest::passTime(int seconds, const char *what)
{
    m_now = m_now.addSecs(seconds);
    m_clock->set(m_now);
    m_steps << QStringLiteral("%1 %2 s, tick").arg(QLatin1String(what)).arg(seconds);
    if (m_model.clockLoaded) {
        tick(Windows::get<Form2>());
        // The date and the time follow the clock at every tick.
        m_model.date = expectedDate();
        m_model.time = expectedTime();
    }
}

void RandomWalkTest::pressClock(int where, Qt::MouseButton button)
{
    Form2 *clock = Windows::get<Form2>();
    QWidget *target = where == 0 ? static_cast<QWidget *>(clock)
            : where == 1         ? clock->label1()
                                 : clock->label2();
    m_steps << QStringLiteral("press %1 with button %2").arg(where).arg(int(button));
    QTest::mouseClick(target, button, {}, where == 0 ? QPoint(2, 2) : QPoint(3, 3));
    if (where == 0 && !m_model.settingsLoaded) {
        m_model.settingsLoaded = true;
        m_model.picker = 0;
    }
}

void RandomWalkTest::closeClock()
{
    m_steps << QStringLiteral("close clock");
    Windows::get<Form2>()->close();
    m_model.clockLoaded = false;
    m_model.quits += !m_model.settingsLoaded;
}

void RandomWalkTest::closeSettings(bool withButton, bool underDialog)
{
    m_steps << (withButton ? QStringLiteral("Command4") : QStringLiteral("close settings"));
    if (withButton)
        settingsButton(ClosingButton)->click();
    else
        Windows::get<Form1>()->close();
    if (!withButton && underDialog)
        return;
    m_model.settingsLoaded = false;
    m_model.quits += !m_model.clockLoaded;
}

// Up to three things happen while the colour dialog of `owner` is open. Returns whether
// that settings window is still loaded, so that the dialog can be answered.
bool RandomWalkTest::actWhileTheDialogIsOpen(Form1 *owner)
{
    const QPointer<Form1> settings = owner;
    auto ownerLoaded = [&] { return settings && !settings->isUnloaded(); };
    for (int actions = m_random.bounded(4); actions > 0; --actions) {
        switch (m_random.bounded(4)) {
        case 0:
            passTime(1 + m_random.bounded(90), "  meanwhile");
            break;
        case 1:
            if (m_model.clockLoaded)
                pressClock(m_random.bounded(3), Qt::LeftButton);
            break;
        case 2:
            if (m_model.clockLoaded)
                closeClock();
            break;
        case 3:
            if (ownerLoaded())
                closeSettings(m_random.bounded(2) == 0, true);
            break;
        }
    }
    return ownerLoaded();
}

void RandomWalkTest::step()
{
    if (!m_model.clockLoaded && !m_model.settingsLoaded) {
        // The program ended; the person starts it again.
        m_steps << QStringLiteral("start");
        Windows::get<Form2>()->Show();
        loadClockInModel();
        return;
    }

    switch (m_random.bounded(10)) {
    case 0: { // press on the clock: frame or a panel, any button
        if (!m_model.clockLoaded)
            return;
        const Qt::MouseButton button = std::array{Qt::LeftButton, Qt::RightButton,
                                                  Qt::MiddleButton}[m_random.bounded(3)];
        pressClock(m_random.bounded(3), button);
        break;
    }
    case 1:
    case 2:
    case 3: { // a colour button; things happen meanwhile; confirmed or cancelled
        if (!m_model.settingsLoaded)
            return;
        const int target = m_random.bounded(ColourTargetCount);
        const bool confirm = m_random.bounded(2) == 0;
        const quint32 value = m_random.bounded(0x1000000u);
        const QColor colour(int(value & 0xff), int(value >> 8 & 0xff), int(value >> 16 & 0xff));
        m_steps << QStringLiteral("%1 %2").arg(QLatin1String(colourButton(target).name),
                                               confirm ? colour.name() : QStringLiteral("cancel"));
        const int opened = m_answerer->opened;
        const quint32 picker = m_model.picker;
        Form1 *owner = Windows::get<Form1>();
        bool ownerLoaded = true;
        m_answerer->setMeanwhile([&] { return ownerLoaded = actWhileTheDialogIsOpen(owner); });
        m_answerer->answerWith(confirm ? colour : QColor());
        settingsButton(colourButton(target))->click();
        m_answerer->setMeanwhile({});
        if (m_answerer->opened != opened + 1)
            m_steps << QStringLiteral("!! the dialog did not open");
        else if (ColourValue::fromColor(m_answerer->openedOn) != picker)
            m_steps << QStringLiteral("!! the dialog opened on %1")
                               .arg(m_answerer->openedOn.name());
        // A settings window unloaded meanwhile took its dialog with it: nothing is applied.
        if (confirm && ownerLoaded) {
            m_model.picker = value;
            if (!m_model.clockLoaded)
                loadClockInModel();
            m_model.colours[target] = value;
        }
        break;
    }
    case 4: // close the clock with its close button
        if (m_model.clockLoaded)
            closeClock();
        break;
    case 5: // close the settings window: close button or its closing button
        if (m_model.settingsLoaded)
            closeSettings(m_random.bounded(2) == 0);
        break;
    case 6:
    case 7:
    case 8: // time passes: one to ninety seconds, then a tick
        passTime(1 + m_random.bounded(90), "time passes");
        break;
    case 9: // the system clock jumps, back or forth by up to two days
        passTime(int(m_random.bounded(4 * 86400)) - 2 * 86400, "clock jumps by");
        break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RandomWalkTest::walk()
{
    bool given = false;
    const quint32 seed = qEnvironmentVariableIntValue("VARNELO_WALK_SEED", &given);
    m_random.seed(given ? seed : 20261212u);
    const int steps = qEnvironmentVariableIsSet("VARNELO_WALK_STEPS")
            ? qEnvironmentVariableIntValue("VARNELO_WALK_STEPS")
            : 5000;
    const quint32 usedSeed = given ? seed : 20261212u;

    m_now = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 42));
    m_clock = std::make_unique<FixedClock>(m_now);
    m_answerer = std::make_unique<ColorDialogAnswerer>();
    connect(&Windows::instance(), &Windows::noWindowLoaded, this, [this] { ++m_quits; });

    m_defaults = colourTargets(Windows::get<Form2>());
    Windows::get<Form2>()->Show();
    loadClockInModel();

    for (int i = 0; i < steps; ++i) {
        step();
        QString failure = check();
        if (failure.isEmpty() && !m_steps.isEmpty() && m_steps.last().startsWith(u"!!"))
            failure = m_steps.last();
        if (!failure.isEmpty()) {
            const QStringList last = m_steps.mid(qMax(0, m_steps.size() - 40));
            QFAIL(qPrintable(QStringLiteral("seed %1, step %2: %3\nlast steps:\n  %4")
                                     .arg(usedSeed)
                                     .arg(i + 1)
                                     .arg(failure, last.join(QStringLiteral("\n  ")))));
        }
    }
    qInfo("seed %u: %d steps, %d dialogs, %d ends of the program", usedSeed, steps,
          m_answerer->opened, m_quits);
    Windows::unloadAll();
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    RandomWalkTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_randomwalk.moc"
