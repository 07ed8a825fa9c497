#include "form.h"

#include <QCloseEvent>

QIcon applicationIcon()
{
    return QIcon(QStringLiteral(":/varnelo.xpm"));
}

Form::Form(const QString &caption)
{
    setWindowTitle(caption);
    setWindowIcon(applicationIcon());
    // Close, window menu and title only: neither window offers minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void Form::Show()
{
    show();
    raise();
    activateWindow();
}

void Form::Unload()
{
    close();
}

void Form::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_unloading)
        return;
    m_unloading = true;
    emit unloaded(this);
    deleteLater();
}
