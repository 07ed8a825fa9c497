// A desktop's portal back end for the tests: org.freedesktop.impl.portal.Screenshot with
// PickColor, as the desktops' own back ends implement it, under the bus name given on the
// command line. It answers each pick as the test last told it (org.varnelo.TestPortal.Answer),
// signals what it was asked (Asked), and keeps the handles of the picks that the front end
// closed (org.freedesktop.impl.portal.Request.Close) for the test to read (Closed).
//
// Answers: "colour R G B" (response 0 with those components), "cancel" (1), "fail" (2),
// "none" (0 without a colour), "text" (0 with a colour that is a string), "never" (no answer),
// "later R G B" (that colour once the test calls Release).

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QPointer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Colour
{
    double red = 0, green = 0, blue = 0;
};

QDBusArgument &operator<<(QDBusArgument &argument, const Colour &colour)
{
    argument.beginStructure();
    argument << colour.red << colour.green << colour.blue;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Colour &colour)
{
    argument.beginStructure();
    argument >> colour.red >> colour.green >> colour.blue;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Colour)

// A pick held unanswered, on the bus at its handle as the front end expects it: the front end
// passes a client's Close on to it.
class Request : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Request")

public:
    Request(const QDBusConnection &bus, const QDBusObjectPath &handle, QObject *parent)
        : QObject(parent)
        , m_bus(bus)
        , m_handle(handle.path())
    {
        m_bus.registerObject(m_handle, this, QDBusConnection::ExportAllSlots);
    }
    ~Request() override { m_bus.unregisterObject(m_handle); }

public slots:
    void Close()
    {
        emit closed(m_handle);
        deleteLater();
    }

signals:
    void closed(const QString &handle);

private:
    QDBusConnection m_bus;
    QString m_handle;
};

class Backend : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Screenshot")
    Q_PROPERTY(uint version READ version)

public:
    uint version() const { return 2; }

public slots:
    void PickColor(const QDBusObjectPath &handle, const QString &appId, const QString &parent,
                   const QVariantMap &options, uint &response, QVariantMap &results)
    {
        Q_UNUSED(appId)
        Q_UNUSED(options)
        emit asked(u"PickColor"_s, parent);
        if (m_answer == u"never" || m_answer.startsWith(u"later ")) {
            // Kept unanswered until released, or until the back end ends.
            setDelayedReply(true);
            auto *request = new Request(connection(), handle, this);
            connect(request, &Request::closed, this,
                    [this](const QString &closed) { m_closed.append(closed); });
            m_held.append({message(), m_answer.mid(6), request});
            return;
        }
        answer(m_answer, response, results);
    }

    void Screenshot(const QDBusObjectPath &, const QString &, const QString &, const QVariantMap &,
                    uint &response, QVariantMap &)
    {
        response = 2;
    }

    void setAnswer(const QString &answer) { m_answer = answer; }
    QStringList closed() const { return m_closed; }

    // Answers the picks held for later with their colours, as if the user picked only now.
    void release()
    {
        for (const Held &held : std::as_const(m_held)) {
            // Answered or closed: the handle is not on the bus any more.
            delete held.request;
            if (held.colour.isEmpty())
                continue;
            uint response = 0;
            QVariantMap results;
            answer(u"colour "_s + held.colour, response, results);
            QDBusConnection::sessionBus().send(
                    held.call.createReply({response, QVariant::fromValue(results)}));
        }
        m_held.clear();
    }

signals:
    void asked(const QString &method, const QString &parentWindow);

private:
    static void answer(const QString &how, uint &response, QVariantMap &results)
    {
        const QStringList words = how.split(u' ');
        response = 0;
        if (words[0] == u"colour" && words.size() == 4) {
            const Colour colour{words[1].toDouble(), words[2].toDouble(), words[3].toDouble()};
            results.insert(u"color"_s, QVariant::fromValue(colour));
        } else if (words[0] == u"cancel") {
            response = 1;
        } else if (words[0] == u"fail") {
            response = 2;
        } else if (words[0] == u"text") {
            results.insert(u"color"_s, u"#0000ff"_s);
        }
    }

    struct Held
    {
        QDBusMessage call;
        QString colour; // the colour it is to get ("never": none)
        QPointer<Request> request;
    };

    QString m_answer = u"cancel"_s;
    // Picks not answered yet.
    QList<Held> m_held;
    // The handles of the picks closed, in order.
    QStringList m_closed;
};

// The front end wants an access dialog beside a screenshot back end; nothing here asks it.
class Access : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Access")

public:
    explicit Access(QObject *parent)
        : QDBusAbstractAdaptor(parent)
    {
    }

public slots:
    uint AccessDialog(const QDBusObjectPath &, const QString &, const QString &, const QString &,
                      const QString &, const QString &, const QVariantMap &, QVariantMap &)
    {
        return 2;
    }
};

// The test's control, on an interface of its own.
class Control : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.varnelo.TestPortal")

public:
    explicit Control(Backend *backend)
        : QDBusAbstractAdaptor(backend)
        , m_backend(backend)
    {
        connect(backend, &Backend::asked, this, &Control::Asked);
    }

public slots:
    void Answer(const QString &answer) { m_backend->setAnswer(answer); }
    void Release() { m_backend->release(); }
    QStringList Closed() { return m_backend->closed(); }

signals:
    void Asked(const QString &method, const QString &parentWindow);

private:
    Backend *m_backend;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Colour>();
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: portalbackend BUS-NAME\n");
        return 2;
    }
    Backend backend;
    new Control(&backend);
    new Access(&backend);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(u"/org/freedesktop/portal/desktop"_s, &backend,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                    | QDBusConnection::ExportAdaptors)
        || !bus.registerService(args[1])) {
        std::fprintf(stderr, "portalbackend: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}

#include "portalbackend.moc"
