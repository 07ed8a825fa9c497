// The floor of a one-second Qt clock: a label of the clock's size whose text a 1000 ms
// QTimer rewrites with the time.
#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label;
    label.setWindowTitle(QStringLiteral("floor"));
    label.resize(89, 61);
    auto update
            = [&label] { label.setText(QTime::currentTime().toString(QStringLiteral("h:mm"))); };
    update();
    QTimer timer;
    timer.setInterval(1000);
    QObject::connect(&timer, &QTimer::timeout, &label, update);
    timer.start();
    label.show();
    return app.exec();
}
