#pragma once

#include "clock/secondsource.h"
#include "settingsbuttons.h"

#include <QColor>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class Form2;
class QColorDialog;
class QPushButton;

// Sets the program's clock to a fixed moment for as long as it lives.
class FixedClock
{
public:
    explicit FixedClock(const QDateTime &now);
    ~FixedClock();
    void set(const QDateTime &now) { m_now = now; }

private:
    QDateTime m_now;
};

// Answers colour dialogs from inside their own event loop: it notes what each dialog
// opened on, runs what is to happen meanwhile, then picks a colour and presses OK, or
// presses Cancel. A dialog still open after the deadline fails the test and is cancelled,
// so that a test never hangs on it.
class ColorDialogAnswerer : public QObject
{
    Q_OBJECT

public:
    static constexpr int DeadlineMs = 20000;

    ColorDialogAnswerer();

    // The next dialogs are confirmed with colour (or cancelled when it is invalid) once
    // ready() holds.
    void answerWith(const QColor &colour, std::function<bool()> ready = {});
    // Runs once in each of the next dialogs, as soon as it is open. When it returns false
    // the dialog is left alone: it is expected to go by itself (with its window, say).
    void setMeanwhile(std::function<bool()> meanwhile) { m_meanwhile = std::move(meanwhile); }

    int opened = 0;
    QColor openedOn;
    QString title;
    Qt::WindowModality modality = Qt::NonModal;

private:
    void poll();

    QTimer m_poll;
    QColor m_colour;
    std::function<bool()> m_ready;
    std::function<bool()> m_meanwhile;
    QPointer<QColorDialog> m_current;
    QDeadlineTimer m_deadline;
};

// Delivers one tick of the clock window's Timer1 as its source reports one: one interval ended.
void tick(Form2 *clock);

// A timer source that wakes only when the test says, and notes how it was armed.
class FakeSecondSource : public SecondSource
{
    Q_OBJECT

public:
    using SecondSource::SecondSource;

    bool arm(int intervalMs, QString *why) override;
    void disarm() override;

    // Non-empty: every arming is refused with this reason.
    QString refusal;
    int arms = 0;
    int interval = 0;
    bool armed = false;
};

// While it lives, every SecondTimer started takes a FakeSecondSource, made with the refusal
// set here, and noted in made.
class FakeSecondSources
{
public:
    FakeSecondSources();
    ~FakeSecondSources();
    FakeSecondSources(const FakeSecondSources &) = delete;
    FakeSecondSources &operator=(const FakeSecondSources &) = delete;

    QString refusal;
    QList<QPointer<FakeSecondSource>> made;
};

// The clock window's five colour targets, in a fixed order: frame, date panel, time panel,
// date text, time text.
QList<quint32> colourTargets(Form2 *clock);

// Whether a pixel of a widget's grab within area (in the widget's logical pixels) comes near
// colour. Small antialiased glyphs may never reach the full colour; near it is enough, and
// no grey text or background comes near a colour a test picks.
bool hasPixelNear(const QImage &grab, const QRect &area, const QColor &colour);

// How many settings windows exist: one at most, whatever opened them.
int settingsWindowCount();

// A button of the loaded settings window, by its object name or its row in SettingsButtons.
QPushButton *settingsButton(const char *name);
inline QPushButton *settingsButton(const SettingsButton &button)
{
    return settingsButton(button.name);
}

// Answers the platform's failure reports (Failure::report's message box) from inside their own
// event loop with OK, noting each one as "title|text".
class FailureReportAnswerer : public QObject
{
    Q_OBJECT

public:
    FailureReportAnswerer();

    QStringList reports;

private:
    QTimer m_poll;
};

// Counts the failure lines on stderr ("Varnelo: ...") while it lives; every message still goes
// on to the test's own handler.
class FailureLineCounter
{
public:
    FailureLineCounter();
    ~FailureLineCounter();
    FailureLineCounter(const FailureLineCounter &) = delete;
    FailureLineCounter &operator=(const FailureLineCounter &) = delete;

    static int count();
};

// Makes every Qt warning of the running test a failure unless the test announces it with
// QTest::ignoreMessage. Only the offscreen platform's notes on what it cannot do (raise a
// window, pass on size hints) are no fault of the program's.
void failOnUnexpectedWarnings();
