#pragma once

#include <QObject>
#include <QPointer>

#include <stdexcept>

class QWidget;

// ShowColor ends this way when the user cancels and CancelError is set.
class CommonDialogCancelled : public std::runtime_error
{
public:
    CommonDialogCancelled()
        : std::runtime_error("Cancel was selected.")
    {
    }
};

// The colour picker: keeps one current colour and asks the user for a new one in Qt's
// colour dialog, shown modal to its owner window only.
class CommonDialog : public QObject
{
    Q_OBJECT

public:
    // Open the dialog on the current Color.
    static constexpr qint32 RgbInit = 0x1;
    // Open with the custom colours shown; Qt's dialog always shows them.
    static constexpr qint32 FullOpen = 0x2;

    explicit CommonDialog(QWidget *owner);

    bool CancelError() const { return m_cancelError; }
    void setCancelError(bool cancelError) { m_cancelError = cancelError; }

    qint32 Flags() const { return m_flags; }
    void setFlags(qint32 flags) { m_flags = flags; }

    // The current colour as a colour value (red + 256 * green + 65536 * blue); black at first.
    quint32 Color() const { return m_color; }
    void setColor(quint32 color) { m_color = color; }

    // Returns when the user has confirmed a colour, which becomes Color. A Cancel throws
    // CommonDialogCancelled when CancelError is set and returns otherwise.
    void ShowColor();

private:
    QPointer<QWidget> m_owner;
    bool m_cancelError = false;
    qint32 m_flags = 0;
    quint32 m_color = 0;
};
