/*
 * Test helpers that stand in for parts of the program or answer its modal windows. FixedClock and
 * FakeSecondSources install a hook (CurrentTime's source, SecondTimer's source factory) in their
 * constructors and hand back an empty one in their destructors, so each must outlive what it
 * feeds. ColorDialogAnswerer and FailureReportAnswerer poll every 5 ms with a QTimer, which still
 * fires while a dialog runs its own modal event loop, and click that dialog's buttons.
 * FailureLineCounter chains a message handler that counts prefixed critical messages before
 * passing every message to the handler it replaced.
 */
#include "testsupport.h"

#include "app/windows.h"
#include "clock/datetimetexts.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "clock/secondtimer.h"
#include "settings/form1.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

FixedClock::FixedClock(const QDateTime &now)
    : m_now(now)
{
    // The lambda reads m_now on each call, so set() changes every later reading without installing
    // anything again.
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
    // All top-level widgets are scanned; if several visible colour dialogs exist, the last one
    // found is answered.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<QColorDialog *>(window); found && found->isVisible())
            dialog = found;
    }
    if (!dialog)
        return;
    // m_current is a QPointer, so once the previous dialog is deleted any dialog found counts as
    // new: it gets a fresh deadline, is counted, has its opening state noted, and only then runs
    // meanwhile, once.
    if (dialog != m_current) {
        m_current = dialog;
        m_deadline = QDeadlineTimer(DeadlineMs);
        ++opened;
        openedOn = dialog->currentColor();
        title = dialog->windowTitle();
        modality = dialog->windowModality();
        if (m_meanwhile && !m_meanwhile()) {
            // The mark lives on the dialog itself, so later polls skip it for as long as it stays
            // open, while the deadline below still applies to it.
            dialog->setProperty("leftAlone", true);
            return;
        }
    }
    // After DeadlineMs (20 s) the test is failed and the dialog rejected, so its event loop
    // returns instead of hanging the run.
    if (m_deadline.hasExpired()) {
        QTest::qFail("the colour dialog was still open after the answerer's deadline", __FILE__,
                     __LINE__);
        dialog->reject();
        return;
    }
    // Without a ready function the dialog is answered on the first poll that reaches here.
    if (dialog->property("leftAlone").toBool() || (m_ready && !m_ready()))
        return;
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    // A default-constructed, invalid colour is the signal to cancel instead of confirming.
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
    // The timer is found by its object name; emitting the source's expired(1) drives it exactly as
    // one interval ending would.
    auto *timer = clock->findChild<SecondTimer *>(QStringLiteral("Timer1"));
    emit timer->source()->expired(1);
}

bool FakeSecondSource::arm(int intervalMs, QString *why)
{
    // arms and interval are recorded even for a refused arming, so a test can see that one was
    // attempted.
    ++arms;
    interval = intervalMs;
    if (!refusal.isEmpty()) {
        *why = refusal;
        return false;
    }
    armed = true;
    return true;
}

void FakeSecondSource::disarm()
{
    armed = false;
}

FakeSecondSources::FakeSecondSources()
{
    // Each source copies the refusal current at the moment it is made, so changing refusal later
    // affects only sources made later; made holds QPointers, which turn null when a source is
    // deleted.
    SecondTimer::setSourceFactory([this](QObject *parent) {
        auto *source = new FakeSecondSource(parent);
        source->refusal = refusal;
        made.append(source);
        return source;
    });
}

FakeSecondSources::~FakeSecondSources()
{
    SecondTimer::setSourceFactory({});
}

bool hasPixelNear(const QImage &grab, const QRect &area, const QColor &colour)
{
    const qreal dpr = grab.devicePixelRatio();
    // area is in logical pixels and is scaled to the grab's pixels: area (10,10,20×8) at a ratio
    // of 2 copies (20,20,40×16).
    const QImage inside = grab.copy(QRect(area.topLeft() * dpr, area.size() * dpr));
    for (int y = 0; y < inside.height(); ++y) {
        for (int x = 0; x < inside.width(); ++x) {
            const QColor c = inside.pixelColor(x, y);
            // A pixel is near when each channel differs by at most 47 from the colour's.
            if (qAbs(c.red() - colour.red()) < 48 && qAbs(c.green() - colour.green()) < 48
                && qAbs(c.blue() - colour.blue()) < 48)
                return true;
        }
    }
    return false;
}

int settingsWindowCount()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Counts every Form1 among the top-level widgets, shown or hidden.
    return int(std::count_if(windows.begin(), windows.end(),
                             [](QWidget *w) { return qobject_cast<Form1 *>(w) != nullptr; }));
}

QPushButton *settingsButton(const char *name)
{
    return Windows::get<Form1>()->findChild<QPushButton *>(QLatin1String(name));
}

FailureReportAnswerer::FailureReportAnswerer()
{
    m_poll.setInterval(5);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        // Only the active modal widget is examined, and only a message box named FailureReport is
        // answered; any other box is left open.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->objectName() == u"FailureReport") {
            reports << box->windowTitle() + u'|' + box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    m_poll.start();
}

namespace {
QtMessageHandler testHandler = nullptr;
int failureLines = 0;

void countFailureLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only critical messages with that prefix are counted; every message, counted or not, goes on
    // to the previous handler.
    if (type == QtCriticalMsg && message.startsWith(u"Varnelo: "))
        ++failureLines;
    testHandler(type, context, message);
}
} // namespace

FailureLineCounter::FailureLineCounter()
{
    // The count starts at zero with each counter, and the replaced handler is kept so that the
    // destructor can reinstall it.
    failureLines = 0;
    testHandler = qInstallMessageHandler(countFailureLines);
}

FailureLineCounter::~FailureLineCounter()
{
    qInstallMessageHandler(testHandler);
}

int FailureLineCounter::count()
{
    return failureLines;
}

void failOnUnexpectedWarnings()
{
    // The negative lookahead matches every message except one beginning "This plugin does not
    // support ", so only those warnings are exempt.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support )")));
}
