#pragma once

#include <QApplication>

// The application object: the program's name, icon and desktop id, and its end when no
// window is loaded any more rather than when the last one is hidden.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    // Qt's own strings (the colour dialog, message boxes) in the user's language; loaded on
    // first need, as the clock window itself shows none of them.
    static void loadQtTranslations();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
