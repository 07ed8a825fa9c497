#include "commondialog.h"

#include "app/application.h"
#include "clock/colourvalue.h"

#include <QColorDialog>

CommonDialog::CommonDialog(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{
}

void CommonDialog::ShowColor()
{
    Application::loadQtTranslations();
    // On the heap and watched: the dialog is the owner's child and goes if the owner goes.
    QPointer<QColorDialog> dialog = new QColorDialog(m_owner);
    dialog->setObjectName(QStringLiteral("ColorDialog"));
    // Qt's own dialog looks and reads the same on every desktop and speaks our language.
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    if (m_flags & RgbInit)
        dialog->setCurrentColor(ColourValue::toColor(m_color));

    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    if (accepted)
        m_color = ColourValue::fromColor(dialog->selectedColor());
    delete dialog;
    if (!accepted && m_cancelError)
        throw CommonDialogCancelled();
}
