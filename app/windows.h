#pragma once

#include <QObject>
#include <QPointer>

class Form;
class Form1;
class Form2;

// The two instance slots: one program-wide instance of each window kind, created
// (hidden, then Form_Load) on first use and emptied when the window is unloaded.
class Windows : public QObject
{
    Q_OBJECT

public:
    static Windows &instance();

    // Use of a window by its name: the loaded instance, loaded first when the slot is empty.
    static Form2 *form2();
    static Form1 *form1();

    static bool isForm2Loaded();
    static bool isForm1Loaded();

    // Unloads whatever is loaded, for an orderly end of the process.
    static void unloadAll();

signals:
    // The last loaded window was unloaded: the program has nothing left to show.
    void noWindowLoaded();

private:
    Windows() = default;
    template<class T>
    T *load(QPointer<T> &slot);
    void onUnloaded(Form *form);

    QPointer<Form2> m_form2;
    QPointer<Form1> m_form1;
};
