#pragma once

#include <QIcon>
#include <QWidget>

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
    friend class Windows;
    bool m_unloaded = false;
};
