#include "form.h"

#include <QCloseEvent>

QIcon applicationIcon()
{
    const QPixmap source(QStringLiteral(":/varnelo.xpm"));
    QIcon icon(source);
    // Whole-pixel enlargements keep the small picture sharp on high-DPI screens.
    for (const int factor : {2, 4})
        icon.addPixmap(source.scaled(source.size() * factor, Qt::IgnoreAspectRatio,
                                     Qt::FastTransformation));
    return icon;
}

Form::Form(const QString &caption)
{
    setWindowTitle(caption);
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
