// The once-a-second work in process: one Timer1 tick of the clock window, and a reading of the
// clock with its TimeText alone.
#include "app/application.h"
#include "app/windows.h"
#include "clock/datetimetexts.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "clock/secondsource.h"
#include "clock/secondtimer.h"

#include <QtTest>

class TickBench : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Windows::get<Form2>()->Show(); }
    void cleanupTestCase() { Windows::unloadAll(); }

    void timeText()
    {
        QBENCHMARK {
            const QString text = TimeText(CurrentTime::now());
            Q_UNUSED(text);
        }
    }

    void tick()
    {
        Form2 *clock = Windows::get<Form2>();
        // As the timer's source reports one interval ended.
        SecondSource *source = clock->findChild<SecondTimer *>(QStringLiteral("Timer1"))->source();
        QBENCHMARK {
            emit source->expired(1);
        }
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TickBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_tick.moc"
