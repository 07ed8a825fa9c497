#include "form.h"

#include "pixmapiconengine.h"
#include "resources/varnelo.xpm"

#include <QCloseEvent>

QIcon applicationIcon()
{
    // Compiled in and read by Qt's built-in XPM reader: no file, no image plugin lookup.
    const QPixmap source(varnelo_xpm);
    // A whole-pixel enlargement keeps the small picture sharp on high-DPI screens.
    return QIcon(new PixmapIconEngine(
            {source,
             source.scaled(source.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)}));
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
    if (m_unloaded)
        return;
    m_unloaded = true;
    emit unloaded(this);
    deleteLater();
}
