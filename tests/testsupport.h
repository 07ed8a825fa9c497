#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class Form2;
class QColorDialog;

// Sets the program's clock to a fixed moment for as long as it lives.
class FixedClock
{
public:
    explicit FixedClock(const QDateTime &now);
    ~FixedClock();
    void set(const QDateTime &now) { m_now = now; }

private:
    QDateTime m_now;
};

// Answers colour dialogs from inside their own event loop: it notes what each dialog
// opened on, then picks a colour and presses OK, or presses Cancel.
class ColorDialogAnswerer : public QObject
{
    Q_OBJECT

public:
    ColorDialogAnswerer();

    // The next dialogs are confirmed with colour (or cancelled when it is invalid) once
    // ready() holds.
    void answerWith(const QColor &colour, std::function<bool()> ready = {});

    int opened = 0;
    QColor openedOn;
    QString title;
    Qt::WindowModality modality = Qt::NonModal;

private:
    void poll();

    QTimer m_poll;
    QColor m_colour;
    std::function<bool()> m_ready;
};

// Delivers one tick of the clock window's Timer1 the way the event loop does.
void tick(Form2 *clock);

// The clock window's five colour targets, in a fixed order: frame, date panel, time panel,
// date text, time text.
QList<quint32> colourTargets(Form2 *clock);
