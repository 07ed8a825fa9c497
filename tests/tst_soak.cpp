#include "app/application.h"
#include "app/windows.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "settings/form1.h"
#include "testsupport.h"

#include <QFile>
#include <QPushButton>
#include <QtTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

// A week of the clock in a few seconds: every second a tick through the injected clock, every
// minute the event loop's turn (repaints, announcements, deferred deletes), and every hour the
// settings window opened, used and closed.
namespace {

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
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
    qint64 residentAfterFirstDay = 0;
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
                residentAfterFirstDay = residentBytes();
        }
    }

    const qint64 growth = residentBytes() - residentAfterFirstDay;
    qInfo("a week of ticks: %d dialogs, resident memory grew by %lld bytes after the first day",
          answerer.opened, growth);
#ifndef __SANITIZE_ADDRESS__
    // (AddressSanitizer holds freed memory back on purpose; there LeakSanitizer has the say.)
    // A leak of 4 bytes a tick, or of 256 bytes a repaint, passes 2 MB in the six days; the
    // allocator's own ups and downs have reached 1.1 MB (Debian 13).
    QVERIFY2(growth < 1536 * 1024, qPrintable(QString::number(growth)));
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
