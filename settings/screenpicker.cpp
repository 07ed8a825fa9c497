#include "screenpicker.h"

#include "colourportal.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The box layout below root that holds widget, and where.
QBoxLayout *layoutHolding(QLayout *root, QWidget *widget, int *index)
{
    if (!root)
        return nullptr;
    for (int i = 0; i < root->count(); ++i) {
        QLayoutItem *item = root->itemAt(i);
        if (item->widget() == widget) {
            *index = i;
            return qobject_cast<QBoxLayout *>(root);
        }
        if (QBoxLayout *inner = layoutHolding(item->layout(), widget, index))
            return inner;
    }
    return nullptr;
}

template<typename Widget>
Widget *childWithText(QWidget *parent, const QString &text)
{
    for (Widget *child : parent->findChildren<Widget *>()) {
        if (child->text() == text)
            return child;
    }
    return nullptr;
}

} // namespace

ScreenPicker::ScreenPicker(QColorDialog *dialog)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_portal(new ColourPortal(this))
{
    setObjectName(u"ScreenPicker"_s);
    // Qt offers its button wherever it can read some screen, and on Qt 6.8 asks the portal
    // itself where one answered at start; the program decides here alike on every version.
    m_button = childWithText<QPushButton>(dialog, QColorDialog::tr("&Pick Screen Color"));
    if (m_button) {
        int index = 0;
        if (QBoxLayout *box = layoutHolding(dialog->layout(), m_button, &index)) {
            if (QLayoutItem *next = box->itemAt(index + 1))
                m_pointerLine = qobject_cast<QLabel *>(next->widget());
        }
        m_button->setObjectName(u"PickScreenColour"_s);
        if (!screenReadable()) {
            m_button->hide();
            if (m_pointerLine)
                m_pointerLine->hide();
        }
    }
    // Asked at every opening: a portal started after the clock serves the next pick.
    connect(m_portal, &ColourPortal::offered, this, &ScreenPicker::portalOffered);
    connect(m_portal, &ColourPortal::picked, this, &ScreenPicker::picked);
    connect(m_portal, &ColourPortal::failed, this, &ScreenPicker::pickEnded);
    m_portal->ask();
}

bool ScreenPicker::screenReadable()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != u"xcb")
        return false;
    // An X server of a Wayland desktop shows its clients none of the desktop. XWayland says
    // so with an extension from 23.1 on; before, it named its outputs so.
    xcb_connection_t *connection = x11->connection();
    constexpr char XWayland[] = "XWAYLAND";
    const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> extension(
            xcb_query_extension_reply(
                    connection, xcb_query_extension(connection, sizeof XWayland - 1, XWayland),
                    nullptr),
            &std::free);
    if (extension && extension->present)
        return false;
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::none_of(screens.begin(), screens.end(), [](const QScreen *screen) {
        return screen->name().startsWith(u"XWAYLAND");
    });
}

void ScreenPicker::portalOffered(bool offered)
{
    if (!offered)
        return;
    if (!m_button) {
        // Qt made no button (a Wayland client before Qt 6.8): one where Qt puts its own,
        // under the basic colours.
        const QLabel *basic = childWithText<QLabel>(m_dialog, QColorDialog::tr("&Basic colors"));
        int index = 0;
        QBoxLayout *box
                = basic ? layoutHolding(m_dialog->layout(), basic->buddy(), &index) : nullptr;
        if (!box)
            return;
        m_button = new QPushButton(QColorDialog::tr("&Pick Screen Color"), m_dialog);
        m_button->setObjectName(u"PickScreenColour"_s);
        box->insertWidget(index + 1, m_button);
    }
    // The portal shows the user what is picked; Qt's line about the pointer says nothing then.
    if (m_pointerLine)
        m_pointerLine->hide();
    disconnect(m_button, &QPushButton::clicked, m_dialog, nullptr);
    connect(m_button, &QPushButton::clicked, this, &ScreenPicker::pick);
    m_button->show();
}

void ScreenPicker::pick()
{
    QString parent;
    if (QGuiApplication::platformName() == u"xcb")
        parent = u"x11:"_s + QString::number(m_dialog->window()->winId(), 16);
    m_button->setEnabled(false);
    m_portal->pick(parent);
}

void ScreenPicker::picked(const QColor &colour)
{
    m_dialog->setCurrentColor(colour);
    pickEnded();
}

void ScreenPicker::pickEnded()
{
    m_button->setEnabled(true);
}
