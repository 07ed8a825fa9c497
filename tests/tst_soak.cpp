#include "app/application.h"
#include "app/windows.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "settings/form1.h"
#include "testsupport.h"

#include <QPushButton>
#include <QtTest>

#include <malloc.h>

using namespace Qt::StringLiterals;

// A week of the clock in a few seconds: every second a tick through the injected clock, every
// minute the event loop's turn (repaints, announcements, deferred deletes), and every hour the
// settings window opened, used and closed.
namespace {

// Bytes the program has allocated and not freed: unlike resident pages, this does not move
// with where the allocator happens to keep or return its free memory.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// All objects in the program's windows, the windows included.
int liveObjects()
{
    int count = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        count += 1 + int(window->findChildren<QObject *>().size());
    return count;
}

} // namespace

class SoakTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void week();
};

void SoakTest::init()
{
    failOnUnexpectedWarnings();
}

void SoakTest::week()
{
    QDateTime now(QDate(2024, 3, 4), QTime(0, 0, 0)); // a Monday
    FixedClock clock(now);
    ColorDialogAnswerer answerer;
    Form2 *form = Windows::get<Form2>();
    form->Show();

    int objectsAfterFirstHour = 0;
    qint64 heapAfterFirstDay = 0;
    constexpr int Week = 7 * 24 * 3600;
    for (int second = 1; second <= Week; ++second) {
        now = now.addSecs(1);
        clock.set(now);
        tick(form);
        if (second % 60 == 0)
            QCoreApplication::processEvents();

        if (second % 3600 == 0) {
            const int hour = second / 3600;
            QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(2, 2));
            answerer.answerWith(hour % 3 ? QColor::fromHsv(hour % 360, 200, 200) : QColor());
            settingsButton(colourButton(hour % ColourTargetCount))->click();
            settingsButton(ClosingButton)->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (hour == 1)
                objectsAfterFirstHour = liveObjects();
            else
                QCOMPARE(liveObjects(), objectsAfterFirstHour);
            // The caches (glyphs, the dialog's) fill during the first day, every hour of which
            // has had its dialog and every minute its repaint; from there on memory stays put.
            if (hour == 24)
                heapAfterFirstDay = heapInUse();
        }
    }

    const qint64 growth = heapInUse() - heapAfterFirstDay;
    qInfo("a week of ticks: %d dialogs, memory in use grew by %lld bytes after the first day",
          answerer.opened, growth);
#ifndef __SANITIZE_ADDRESS__
    // (AddressSanitizer keeps its own books; there LeakSanitizer has the say.) A leak of 4 bytes
    // a tick, or of 256 bytes a repaint, passes 2 MB in the six days; the caches' own growth
    // after the first day has been 151 kB at most (18 runs).
    QVERIFY2(growth < 1024 * 1024, qPrintable(QString::number(growth)));
#endif
    QCOMPARE(answerer.opened, 7 * 24);
    QCOMPARE(form->label2()->text(), u"0:00"_s);
    QCOMPARE(form->label1()->text(), u"3月11日(月)"_s);
    QVERIFY(!Windows::isLoaded<Form1>());
    Windows::unloadAll();
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    SoakTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soak.moc"
