#include "form.h"

#include "pixmapiconengine.h"
#include "resources/varnelo.xpm"

#include <QApplication>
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

QPointer<Form> Form::s_activating;
std::optional<bool> Form::s_resizableMeansMaximisable;

bool Form::resizableMeansMaximisable()
{
    if (s_resizableMeansMaximisable)
        return *s_resizableMeansMaximisable;
    // X11 window managers read the missing maximise button from the window's hints; a
    // Wayland compositor hears only of its least and most size.
    return QGuiApplication::platformName().startsWith(u"wayland");
}

void Form::setResizableMeansMaximisable(std::optional<bool> answer)
{
    s_resizableMeansMaximisable = answer;
}

void Form::Show()
{
    show();
    raise();
    activateWindow();
    s_activating = this;
}

void Form::inputArrived()
{
    s_activating = nullptr;
}

void Form::focusWindowChanged(QWindow *window)
{
    Form *asked = s_activating;
    // No window of ours has the focus: the user went elsewhere, and the request stands.
    if (!window || !asked)
        return;
    s_activating = nullptr;
    if (window == asked->windowHandle() || asked->isUnloaded() || !asked->isVisible())
        return;
    // A press on another of our windows moves the compositor's keyboard focus there first;
    // Qt learns of it only a round trip later, so the request made during the press named
    // the window that had lost the focus, and a compositor that checks that turns it down
    // (wlroots does). Asked again now, the request names the window that has the focus and
    // the press's serial.
    asked->activateWindow();
}

bool Form::underModalDialog() const
{
    const QWidget *modal = QApplication::activeModalWidget();
    for (const QWidget *owner = modal ? modal->parentWidget() : nullptr; owner;
         owner = owner->parentWidget()) {
        if (owner == this)
            return true;
    }
    return false;
}

void Form::Unload()
{
    m_unloading = true;
    close();
}

void Form::closeEvent(QCloseEvent *event)
{
    // A modal dialog over this window keeps the desktop from closing it. Qt sees to that on
    // X11; natively on Wayland it hands the desktop's close straight to the window.
    if (!m_unloading && underModalDialog()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_unloaded)
        return;
    m_unloaded = true;
    emit unloaded(this);
    deleteLater();
}
