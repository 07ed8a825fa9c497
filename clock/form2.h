#pragma once

#include "app/form.h"

#include <QLocale>

class PanelLabel;
class SecondTimer;

// The clock window: the date panel above the time panel, the time refreshed every second.
// A mouse press on the window itself (not on a panel) opens the settings window; so do the
// context-menu key and Shift+F10, and a screen reader's "show menu" action on the window.
class Form2 : public Form
{
    Q_OBJECT

public:
    Form2();

    // Colour targets, as colour values (red + 256 * green + 65536 * blue).
    quint32 backColor() const;
    void setBackColor(quint32 value);

    PanelLabel *label1() const { return Label1; }
    PanelLabel *label2() const { return Label2; }

protected:
    void Form_Load() override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Timer1_Timer();
    // TimeText, made again only when the minute or the locale has changed since the last one.
    QString timeText();
    // Writes the date into Label1 and fits the client area to it.
    void setDate(const QString &date);
    // The window's size, fixed where a resizable window could be maximised.
    void setClientSize(QSize size);
    void Form_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // True when the key opens the settings window.
    bool Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift);
    // Shows the settings window, loaded first if need be; the frame press's and the keys' way.
    void openSettings();

    friend class Form2Accessible;

    SecondTimer *Timer1;
    PanelLabel *Label2;
    PanelLabel *Label1;
    // When the date was last read (wall clock, ms since the epoch).
    qint64 m_dateReadAt = 0;
    // The last time text, and the minute of the day and the locale it was made for: the
    // clock ticks every second and the text changes once a minute, so 59 ticks of 60 cost a
    // clock reading and no formatting.
    QString m_timeText;
    int m_timeMinute = -1;
    QLocale m_timeLocale;
    // The width of the client area the panels are centred in.
    int m_areaWidth;
    const bool m_fixedSize;
};
