#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>

// The clock face that stands for the program; both windows take it from the application.
QIcon applicationIcon();

// A top-level window with one program-wide instance (see Windows). Loading creates it
// hidden and runs Form_Load; Unload, or the title-bar close button, destroys it.
class Form : public QWidget
{
    Q_OBJECT

public:
    // Makes the window visible, or brings it to the front when it already is, and
    // activates it.
    void Show();
    void Unload();

    // On Wayland: a press or key has arrived; a new input ends any wait for the activation
    // that the previous one asked for.
    static void inputArrived();
    // On Wayland: Qt's focus has moved to window.
    static void focusWindowChanged(QWindow *window);

    // Whether the window system takes every resizable window for a maximisable one, whatever
    // its title-bar buttons: natively on Wayland, which has no hint against maximising. Tests
    // set the answer; std::nullopt gives the platform's again.
    static bool resizableMeansMaximisable();
    static void setResizableMeansMaximisable(std::optional<bool> answer);

    // True from the moment the window is unloaded until it is deleted.
    bool isUnloaded() const { return m_unloaded; }

signals:
    // Emitted once, when the window is being unloaded; it is deleted soon after.
    void unloaded(Form *form);

protected:
    explicit Form(const QString &caption);
    virtual void Form_Load() { }

    void closeEvent(QCloseEvent *event) override;

private:
    bool underModalDialog() const;

    friend class Windows;
    bool m_unloaded = false;
    bool m_unloading = false;
    // The window that the latest input asked to activate, until it has Qt's focus.
    static QPointer<Form> s_activating;
    static std::optional<bool> s_resizableMeansMaximisable;
};
