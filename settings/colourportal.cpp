#include "colourportal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QRandomGenerator>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QString Service = u"org.freedesktop.portal.Desktop"_s;
const QString Path = u"/org/freedesktop/portal/desktop"_s;
const QString Screenshot = u"org.freedesktop.portal.Screenshot"_s;
const QString Request = u"org.freedesktop.portal.Request"_s;
// PickColor came with the second version of the Screenshot interface.
constexpr uint PickColorVersion = 2;
} // namespace

ColourPortal::ColourPortal(QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::sessionBus())
{
    // A portal that goes away answers no pick.
    auto *watcher = new QDBusServiceWatcher(Service, m_bus,
                                            QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { finish(std::nullopt); });
    // Nor does one on a bus that has gone, which can no longer say that the portal went.
    m_bus.connect(QString(), u"/org/freedesktop/DBus/Local"_s, u"org.freedesktop.DBus.Local"_s,
                  u"Disconnected"_s, this, SLOT(disconnected()));
}

ColourPortal::~ColourPortal()
{
    if (picking())
        m_bus.asyncCall(QDBusMessage::createMethodCall(Service, m_request, Request, u"Close"_s));
}

void ColourPortal::ask()
{
    if (!m_bus.isConnected()) {
        emit offered(false);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
            Service, Path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << Screenshot << u"version"_s;
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        bool isUint = false;
        const uint version = reply.isError() ? 0 : reply.value().variant().toUInt(&isUint);
        emit offered(isUint && version >= PickColorVersion);
    });
}

void ColourPortal::pick(const QString &parentWindow)
{
    if (picking())
        return;
    if (!m_bus.isConnected()) {
        emit failed();
        return;
    }
    // The request's object path is known before the call, so that no answer can come before
    // it is listened for.
    const QString token = u"varnelo%1"_s.arg(QRandomGenerator::global()->generate());
    QString sender = m_bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString request = Path + u"/request/"_s + sender + u'/' + token;
    m_request = request;
    listen(true);

    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Screenshot, u"PickColor"_s);
    call << parentWindow << QVariantMap{{u"handle_token"_s, token}};
    // The bus's default time-out bounds only the call, which the portal answers at once with
    // the request; the user's pick comes later, in its Response, however long it takes.
    auto *sent = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(sent, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *call;
                // A request named otherwise than asked would never be answered here; every
                // portal with PickColor names it after the token.
                if (m_request == request && (reply.isError() || reply.value().path() != request))
                    finish(std::nullopt);
            });
}

void ColourPortal::listen(bool on)
{
    if (on)
        m_bus.connect(Service, m_request, Request, u"Response"_s, this,
                      SLOT(response(uint, QVariantMap)));
    else
        m_bus.disconnect(Service, m_request, Request, u"Response"_s, this,
                         SLOT(response(uint, QVariantMap)));
}

void ColourPortal::response(uint response, const QVariantMap &results)
{
    // Only the first answer counts: finish() stops listening.
    finish(colourOf(response, results));
}

void ColourPortal::disconnected()
{
    finish(std::nullopt);
}

void ColourPortal::finish(std::optional<QColor> colour)
{
    if (!picking())
        return;
    listen(false);
    m_request.clear();
    if (colour)
        emit picked(*colour);
    else
        emit failed();
}

std::optional<QColor> ColourPortal::colourOf(uint response, const QVariantMap &results)
{
    // 0 is a pick; 1 the user's cancel, 2 any other end.
    const QVariant value = results.value(u"color"_s);
    if (response != 0 || value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"(ddd)")
        return std::nullopt;
    double rgb[3];
    argument.beginStructure();
    argument >> rgb[0] >> rgb[1] >> rgb[2];
    argument.endStructure();
    for (const double component : rgb) {
        if (!std::isfinite(component) || component < 0 || component > 1)
            return std::nullopt;
    }
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
}
