#pragma once

#include <QObject>

class ColourPortal;
class QColor;
class QColorDialog;
class QLabel;
class QPushButton;

// The colour dialog's button that takes the colour under the pointer, offered only where that
// colour can be read: through the desktop's portal where it offers a pick, else on an X11
// desktop by Qt's own reading of the screen. An X client of a Wayland desktop is shown no
// screen by its X server (Qt would read black), and a Wayland client has no screen to read.
class ScreenPicker : public QObject
{
    Q_OBJECT

public:
    // Lives as the dialog's child.
    explicit ScreenPicker(QColorDialog *dialog);

    // Whether Qt's own reading of the screen sees what the user sees.
    static bool screenReadable();

private:
    void portalOffered(bool offered);
    void pick();
    void picked(const QColor &colour);
    void pickEnded();

    QColorDialog *m_dialog;
    ColourPortal *m_portal;
    // Qt's button and the line under it, which tells where the pointer is while Qt reads.
    QPushButton *m_button = nullptr;
    QLabel *m_pointerLine = nullptr;
};
