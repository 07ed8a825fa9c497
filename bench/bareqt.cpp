// The toolkit floor: one Qt Widgets window of the clock's size with one label.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bareqt"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("23:59"), &window));
    window.resize(89, 61);
    window.show();
    return app.exec();
}
