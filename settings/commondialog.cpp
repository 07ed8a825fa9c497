#include "commondialog.h"

#include "app/application.h"
#include "clock/colourvalue.h"
#include "screenpicker.h"

#include <QColorDialog>
#include <QPointer>

namespace {
// Flags: open the dialog on the current colour.
constexpr qint32 RgbInit = 0x1;
} // namespace

CommonDialog::CommonDialog(QWidget *owner)
    : QObject(owner)
{
}

void CommonDialog::ShowColor()
{
    Application::loadQtTranslations();
    // On the heap and watched: the dialog is the owner's child and goes if the owner goes.
    QPointer<QColorDialog> dialog = new QColorDialog(static_cast<QWidget *>(parent()));
    dialog->setObjectName(QStringLiteral("ColorDialog"));
    // Qt's own dialog looks and reads the same on every desktop and speaks our language.
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    new ScreenPicker(dialog);
    if (m_flags & RgbInit)
        dialog->setCurrentColor(ColourValue::toColor(m_color));

    const QPointer<CommonDialog> alive(this);
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    // The dialog's own event loop ran every other handler meanwhile: the owner window may
    // have been unloaded and deleted, and this picker with it. Touch nothing of it then.
    if (!alive)
        throw CommonDialogUnloaded();
    if (accepted)
        m_color = ColourValue::fromColor(dialog->selectedColor());
    delete dialog;
    if (!accepted && m_cancelError)
        throw CommonDialogCancelled();
}
