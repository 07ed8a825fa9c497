#pragma once

#include <QObject>
#include <QPointer>

#include <map>

class Form;

// The instance slots: one program-wide instance of each window kind, reached by the kind's
// type, created (hidden, then Form_Load) on first use and emptied when the window is unloaded.
// It knows no window kind of its own.
class Windows : public QObject
{
    Q_OBJECT

public:
    static Windows &instance();

    // Use of a window by its name: the loaded instance, loaded first when the slot is empty.
    template<class Kind>
    static Kind *get()
    {
        return static_cast<Kind *>(
                instance().load(&Kind::staticMetaObject, []() -> Form * { return new Kind; }));
    }

    template<class Kind>
    static bool isLoaded()
    {
        return instance().loaded(&Kind::staticMetaObject);
    }

    // Unloads whatever is loaded, for an orderly end of the process.
    static void unloadAll();

signals:
    // The last loaded window was unloaded: the program has nothing left to show.
    void noWindowLoaded();

private:
    Windows() = default;
    Form *load(const QMetaObject *kind, Form *(*create)());
    bool loaded(const QMetaObject *kind) const;
    void onUnloaded(Form *form);

    std::map<const QMetaObject *, QPointer<Form>> m_slots;
};
