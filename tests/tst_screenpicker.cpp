// The colour dialog's screen picker through Debian's own portal front end, on a session bus of
// the test's own, with the tests' back end standing in for the desktop's.

#include "app/application.h"
#include "app/windows.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "portalsession.h"
#include "settings/colourportal.h"
#include "settings/form1.h"
#include "settings/screenpicker.h"
#include "testsupport.h"

#include <QColorDialog>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QColor Opening(255, 255, 255);

QPushButton *pickButton(QColorDialog *dialog)
{
    return dialog->findChild<QPushButton *>(u"PickScreenColour"_s);
}

// The settings window opened the user's way, with a press on the clock's frame.
Form2 *openSettings()
{
    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(2, 2));
    return clock;
}

bool offered(QColorDialog *dialog)
{
    QPushButton *button = pickButton(dialog);
    return button && button->isVisible();
}

// Whether handle names a request of this process, as the portal names its requests.
bool ownRequest(const QString &handle)
{
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(u'.', u'_');
    return handle.startsWith(u"/org/freedesktop/portal/desktop/request/"_s + sender + u'/');
}

// A Response's results holding colour as the portal marshals it: a structure of three doubles
// (or of whatever components are given).
QVariantMap withColour(const QVariantList &components)
{
    QDBusArgument argument;
    argument.beginStructure();
    for (const QVariant &component : components) {
        if (component.userType() == QMetaType::Double)
            argument << component.toDouble();
        else if (component.userType() == QMetaType::Int)
            argument << component.toInt();
        else
            argument << component.toString();
    }
    argument.endStructure();
    return {{u"color"_s, QVariant::fromValue(argument)}};
}

// Hands results over the bus and back, as a portal's Response brings them.
class Echo : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.varnelo.Echo")

public:
    QVariantMap overTheBus(const QVariantMap &results)
    {
        QDBusConnection to = QDBusConnection::connectToBus(address(), u"echo"_s);
        to.registerObject(u"/echo"_s, this, QDBusConnection::ExportAllSlots);
        QDBusConnection from = QDBusConnection::connectToBus(address(), u"echoer"_s);
        m_received.clear();
        from.call(QDBusMessage::createMethodCall(to.baseService(), u"/echo"_s,
                                                 u"org.varnelo.Echo"_s, u"Take"_s)
                          << QVariant::fromValue(results),
                  QDBus::BlockWithGui);
        return m_received;
    }

public slots:
    void Take(const QVariantMap &results) { m_received = results; }

private:
    static QString address() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }
    QVariantMap m_received;
};

} // namespace

class ScreenPickerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void responses_data();
    void responses();
    void pick_data();
    void pick();
    void pickedColourReachesTheClock();
    void unansweredPickFreezesNothing();
    void answerAfterTheDialogWentTouchesNothing_data();
    void answerAfterTheDialogWentTouchesNothing();
    void offeredOnlyWhileAPortalOffersIt();
    // Last: the bus does not come back for this process, and its row is the last.
    void goingAwayEndsThePick_data();
    void goingAwayEndsThePick();

private:
    // A dialog as the picker shows it, open on white, once the portal has been asked.
    std::unique_ptr<QColorDialog> openDialog();

    PortalSession m_portal;
    Echo m_echo;
};

void ScreenPickerTest::initTestCase()
{
    QVERIFY2(m_portal.startBus(), qPrintable(m_portal.error()));
    // Before anything in this process takes the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_portal.address().toUtf8());
    QVERIFY2(m_portal.startBackend(), qPrintable(m_portal.error()));
    QVERIFY2(m_portal.startFrontEnd(), qPrintable(m_portal.error()));
}

void ScreenPickerTest::cleanup()
{
    Windows::unloadAll();
    if (QTest::currentTestFailed() || !QDBusConnection::sessionBus().isConnected())
        return;
    // Every row leaves the portal as it found it.
    QVERIFY2(m_portal.startFrontEnd(), qPrintable(m_portal.error()));
}

void ScreenPickerTest::cleanupTestCase()
{
    m_portal.stop();
}

std::unique_ptr<QColorDialog> ScreenPickerTest::openDialog()
{
    auto dialog = std::make_unique<QColorDialog>(Opening);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    new ScreenPicker(dialog.get());
    dialog->show();
    return dialog;
}

void ScreenPickerTest::responses_data()
{
    QTest::addColumn<uint>("response");
    QTest::addColumn<QVariantMap>("results");
    QTest::addColumn<QColor>("colour");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QColor none;
    QTest::newRow("picked") << 0u << withColour({0.2, 0.4, 1.0}) << QColor(51, 102, 255);
    QTest::newRow("black and white ends") << 0u << withColour({0.0, 1.0, 0.0}) << QColor(0, 255, 0);
    QTest::newRow("cancelled") << 1u << withColour({0.2, 0.4, 1.0}) << none;
    QTest::newRow("failed") << 2u << withColour({0.2, 0.4, 1.0}) << none;
    QTest::newRow("without a colour") << 0u << QVariantMap() << none;
    QTest::newRow("colour as text") << 0u << QVariantMap{{u"color"_s, u"#3366ff"_s}} << none;
    QTest::newRow("components as text") << 0u << withColour({u"0.2"_s, u"0.4"_s, u"1"_s}) << none;
    QTest::newRow("components as integers") << 0u << withColour({0, 0, 1}) << none;
    QTest::newRow("two components") << 0u << withColour({0.2, 0.4}) << none;
    QTest::newRow("four components") << 0u << withColour({0.2, 0.4, 1.0, 1.0}) << none;
    QTest::newRow("above 1") << 0u << withColour({1.5, 0.0, 0.0}) << none;
    QTest::newRow("below 0") << 0u << withColour({0.0, -0.1, 0.0}) << none;
    QTest::newRow("not a number") << 0u << withColour({nan, 0.0, 0.0}) << none;
    QTest::newRow("infinite") << 0u << withColour({0.0, 0.0, HUGE_VAL}) << none;
}

void ScreenPickerTest::responses()
{
    QFETCH(uint, response);
    QFETCH(QVariantMap, results);
    QFETCH(QColor, colour);

    // As the bus hands them over: the colour's structure still to be read.
    results = m_echo.overTheBus(results);
    const std::optional<QColor> picked = ColourPortal::colourOf(response, results);
    QCOMPARE(picked.has_value(), colour.isValid());
    if (picked)
        QCOMPARE(picked->rgb(), colour.rgb());
}

void ScreenPickerTest::pick_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("the portal's colour") << u"colour 0.2 0.4 1"_s << QColor(51, 102, 255);
    QTest::newRow("cancelled by the user") << u"cancel"_s << Opening;
    QTest::newRow("failed") << u"fail"_s << Opening;
    QTest::newRow("no colour") << u"none"_s << Opening;
    QTest::newRow("colour not numbers") << u"text"_s << Opening;
    QTest::newRow("component above 1") << u"colour 1.5 0 0"_s << Opening;
    QTest::newRow("component below 0") << u"colour 0 -0.25 0"_s << Opening;
}

void ScreenPickerTest::pick()
{
    QFETCH(QString, answer);
    QFETCH(QColor, expected);

    QVERIFY2(m_portal.answer(answer), qPrintable(m_portal.error()));
    const auto dialog = openDialog();
    QTRY_VERIFY(offered(dialog.get()));
    QSignalSpy asked(&m_portal, &PortalSession::asked);
    pickButton(dialog.get())->click();
    QTRY_COMPARE(asked.count(), 1);
    QCOMPARE(asked[0][0].toString(), u"PickColor"_s);
    // Not an X11 window here: the portal is given no parent.
    QCOMPARE(asked[0][1].toString(), QString());
    // The pick has ended once the button can be pressed again.
    QTRY_VERIFY(pickButton(dialog.get())->isEnabled());
    QCOMPARE(dialog->currentColor(), expected);
}

void ScreenPickerTest::pickedColourReachesTheClock()
{
    // The settings window's own dialog, as the user opens it.
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 42)));
    ColorDialogAnswerer answerer;
    QVERIFY(m_portal.answer(u"colour 0.2 0.4 1"_s));
    bool pressed = false;
    QColorDialog *seen = nullptr;
    answerer.answerWith(QColor(51, 102, 255), [&] {
        seen = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!seen || !offered(seen))
            return false;
        if (!pressed) {
            pickButton(seen)->click();
            pressed = true;
        }
        return seen->currentColor() == QColor(51, 102, 255);
    });
    Form2 *form2 = openSettings();
    settingsButton("Command1")->click();
    QVERIFY(pressed);
    QCOMPARE(form2->backColor(), 0xff6633u);
}

void ScreenPickerTest::unansweredPickFreezesNothing()
{
    QVERIFY(m_portal.answer(u"never"_s));
    const qsizetype closed = m_portal.closed().size();
    auto dialog = openDialog();
    QTRY_VERIFY(offered(dialog.get()));
    QSignalSpy asked(&m_portal, &PortalSession::asked);
    pickButton(dialog.get())->click();
    QTRY_COMPARE(asked.count(), 1);
    // One pick at a time; the rest of the dialog answers meanwhile.
    QVERIFY(!pickButton(dialog.get())->isEnabled());
    dialog->setCurrentColor(Qt::red);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->selectedColor(), QColor(Qt::red));
    // Gone with the pick still open: the portal is told, and nothing waits for it.
    dialog.reset();
    QTRY_COMPARE(m_portal.closed().size(), closed + 1);
    QVERIFY2(ownRequest(m_portal.closed().last()), qPrintable(m_portal.closed().last()));
    QVERIFY(m_portal.answer(u"colour 0 0 1"_s));
    const auto next = openDialog();
    QTRY_VERIFY(offered(next.get()));
}

void ScreenPickerTest::answerAfterTheDialogWentTouchesNothing_data()
{
    QTest::addColumn<bool>("unloadSettings");
    QTest::newRow("dialog cancelled") << false;
    QTest::newRow("settings window unloaded") << true;
}

void ScreenPickerTest::answerAfterTheDialogWentTouchesNothing()
{
    QFETCH(bool, unloadSettings);

    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 42)));
    ColorDialogAnswerer answerer;
    // Answered only once the dialog, or the settings window with it, has gone.
    QVERIFY(m_portal.answer(u"later 0.2 0.4 1"_s));
    const qsizetype closed = m_portal.closed().size();
    QSignalSpy asked(&m_portal, &PortalSession::asked);
    QPointer<Form1> settings;
    answerer.answerWith(QColor(), [&] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dialog || !offered(dialog))
            return false;
        if (asked.count() == 0) {
            if (pickButton(dialog)->isEnabled())
                pickButton(dialog)->click();
            return false;
        }
        if (!unloadSettings)
            return true; // Cancel
        settings->Unload();
        return false;
    });
    Form2 *form2 = openSettings();
    settings = Windows::get<Form1>();
    const QList<quint32> before = colourTargets(form2);
    settingsButton("Command1")->click();
    QTRY_VERIFY(!unloadSettings || settings.isNull());
    QCOMPARE(asked.count(), 1);
    // The pick went with the dialog: the portal stops asking the user.
    QTRY_COMPARE(m_portal.closed().size(), closed + 1);
    QVERIFY2(ownRequest(m_portal.closed().last()), qPrintable(m_portal.closed().last()));

    // The late answer, then a new pick: it gets its own colour only.
    QVERIFY(m_portal.answer(u"colour 0 0 1"_s));
    QVERIFY(m_portal.release());
    const auto next = openDialog();
    QTRY_VERIFY(offered(next.get()));
    pickButton(next.get())->click();
    QTRY_COMPARE(asked.count(), 2);
    QTRY_VERIFY(pickButton(next.get())->isEnabled());
    QCOMPARE(next->currentColor(), QColor(0, 0, 255));
    QCOMPARE(colourTargets(form2), before);
}

void ScreenPickerTest::offeredOnlyWhileAPortalOffersIt()
{
    m_portal.stopFrontEnd();
    const auto without = openDialog();
    QSignalSpy answered(without->findChild<ColourPortal *>(), &ColourPortal::offered);
    QTRY_COMPARE(answered.count(), 1);
    QVERIFY(!offered(without.get()));
    // Neither Qt's own reading of the screen: offscreen there is none.
    QVERIFY(!ScreenPicker::screenReadable());

    // A portal started after the clock is asked at the dialog's next opening.
    QVERIFY2(m_portal.startFrontEnd(), qPrintable(m_portal.error()));
    const auto with = openDialog();
    QTRY_VERIFY(offered(with.get()));
    QVERIFY(!offered(without.get()));
}

void ScreenPickerTest::goingAwayEndsThePick_data()
{
    QTest::addColumn<bool>("wholeBus");
    QTest::newRow("the portal leaves the bus") << false;
    // No portal is left to say that it went.
    QTest::newRow("the session's bus ends") << true;
}

void ScreenPickerTest::goingAwayEndsThePick()
{
    QFETCH(bool, wholeBus);
    QVERIFY(m_portal.answer(u"never"_s));
    const auto dialog = openDialog();
    QTRY_VERIFY(offered(dialog.get()));
    QSignalSpy asked(&m_portal, &PortalSession::asked);
    pickButton(dialog.get())->click();
    QTRY_COMPARE(asked.count(), 1);
    if (wholeBus)
        m_portal.stopBus();
    else
        m_portal.stopFrontEnd();
    QTRY_VERIFY(pickButton(dialog.get())->isEnabled());
    QCOMPARE(dialog->currentColor(), Opening);
    if (wholeBus) {
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        // A pick without a bus ends at once.
        pickButton(dialog.get())->click();
        QVERIFY(pickButton(dialog.get())->isEnabled());
        QCOMPARE(dialog->currentColor(), Opening);
    }
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    ScreenPickerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenpicker.moc"
