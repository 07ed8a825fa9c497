// The once-a-second work in process: one Timer1 tick of the clock window, and TimeText alone;
// and how often the time panel repaints over a minute and over an hour of ticks.
#include "app/application.h"
#include "app/windows.h"
#include "clock/datetimetexts.h"
#include "clock/form2.h"
#include "clock/panellabel.h"

#include <QtTest>

namespace {

class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

class TickBench : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Windows::form2()->Show(); }
    void cleanupTestCase() { Windows::unloadAll(); }

    void timeText()
    {
        QBENCHMARK {
            const QString text = TimeText();
            Q_UNUSED(text);
        }
    }

    void tick()
    {
        Form2 *clock = Windows::form2();
        QTimer *timer = clock->findChild<QTimer *>(QStringLiteral("Timer1"));
        QBENCHMARK {
            QTimerEvent event(timer->timerId());
            QCoreApplication::sendEvent(timer, &event);
        }
    }

    void repaintsPerMinuteOfTicks()
    {
        QDateTime now(QDate(2024, 3, 5), QTime(9, 0, 0));
        CurrentTime::setSource([&now] { return now; });
        Form2 *clock = Windows::form2();
        QVERIFY(QTest::qWaitForWindowExposed(clock));
        QTimer *timer = clock->findChild<QTimer *>(QStringLiteral("Timer1"));
        PaintCounter counter;
        clock->label2()->installEventFilter(&counter);
        for (int second = 0; second < 3600; ++second) {
            now = now.addSecs(1);
            QTimerEvent event(timer->timerId());
            QCoreApplication::sendEvent(timer, &event);
            QCoreApplication::processEvents();
        }
        qInfo("time panel repaints: %d over 3600 ticks, %.2f per minute", counter.paints,
              counter.paints / 60.0);
        CurrentTime::setSource({});
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TickBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_tick.moc"
