#pragma once

#include <QObject>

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

// ShowColor ends this way when the picker itself was unloaded, with its owner window, while
// the dialog was open.
class CommonDialogUnloaded : public std::runtime_error
{
public:
    CommonDialogUnloaded()
        : std::runtime_error("The colour picker was unloaded.")
    {
    }
};

// The colour picker: keeps one current colour and asks the user for a new one in Qt's
// colour dialog, shown modal to its owner window only.
class CommonDialog : public QObject
{
    Q_OBJECT

public:
    // The owner window is the picker's parent, and the dialog's.
    explicit CommonDialog(QWidget *owner);

    void setCancelError(bool cancelError) { m_cancelError = cancelError; }
    void setFlags(qint32 flags) { m_flags = flags; }

    // The current colour as a colour value (red + 256 * green + 65536 * blue); black at first.
    quint32 Color() const { return m_color; }

    // Returns when the user has confirmed a colour, which becomes Color. A Cancel throws
    // CommonDialogCancelled when CancelError is set and returns otherwise.
    void ShowColor();

private:
    bool m_cancelError = false;
    qint32 m_flags = 0;
    quint32 m_color = 0;
};
