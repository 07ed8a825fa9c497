#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <optional>

// The desktop portal's colour pick (org.freedesktop.portal.Screenshot, PickColor) on the
// session bus. Nothing is waited for: each answer comes as a signal, and a portal that never
// answers holds up nothing.
class ColourPortal : public QObject
{
    Q_OBJECT

public:
    // On the session bus.
    explicit ColourPortal(QObject *parent = nullptr);
    // A pick still under way is closed: the portal stops asking the user.
    ~ColourPortal() override;

    // Asks whether the portal offers PickColor; answers with offered().
    void ask();
    // Asks the user for the colour under the pointer, the dialog of parentWindow in front
    // ("x11:" and its id in hex, or empty). Answers with picked() or failed(), once, whatever
    // ends it (failed() at once without a bus); a second pick while one is under way is turned
    // down.
    void pick(const QString &parentWindow);
    bool picking() const { return !m_request.isEmpty(); }

    // The colour of a Response, where the user picked one and the portal gave a sound one.
    static std::optional<QColor> colourOf(uint response, const QVariantMap &results);

signals:
    void offered(bool offered);
    void picked(const QColor &colour);
    void failed();

private slots:
    // By name: QtDBus connects its signals to slots only so.
    void response(uint response, const QVariantMap &results);
    void disconnected();

private:
    // Whether the pick's request is listened to for its Response.
    void listen(bool on);
    void finish(std::optional<QColor> colour);

    QDBusConnection m_bus;
    QString m_request; // the pick's request object while one is under way
};
