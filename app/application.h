#pragma once

#include <QApplication>

// The application object. A failure that escapes an event handler is reported the
// platform's way: one line on stderr, a message box, and the program ends with status 1.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    static void reportFailure(const QString &what);

    // Qt's own strings (the colour dialog, message boxes) in the user's language; loaded on
    // first need, as the clock window itself shows none of them.
    static void loadQtTranslations();
};
