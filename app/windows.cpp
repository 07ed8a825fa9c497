#include "windows.h"

#include "clock/form2.h"
#include "settings/form1.h"

#include <QCoreApplication>

Windows &Windows::instance()
{
    static Windows windows;
    return windows;
}

template<class T>
T *Windows::load(QPointer<T> &slot)
{
    if (!slot) {
        T *form = new T;
        try {
            static_cast<Form *>(form)->Form_Load();
        } catch (...) {
            // A window whose load failed is not loaded: leave the slot empty.
            delete form;
            throw;
        }
        connect(form, &Form::unloaded, this, &Windows::onUnloaded);
        slot = form;
    }
    return slot;
}

Form2 *Windows::form2()
{
    return instance().load(instance().m_form2);
}

Form1 *Windows::form1()
{
    return instance().load(instance().m_form1);
}

bool Windows::isForm2Loaded()
{
    return !instance().m_form2.isNull();
}

bool Windows::isForm1Loaded()
{
    return !instance().m_form1.isNull();
}

void Windows::unloadAll()
{
    if (Form1 *form = instance().m_form1)
        form->Unload();
    if (Form2 *form = instance().m_form2)
        form->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Windows::onUnloaded(Form *form)
{
    // The slot empties at once, so a use of the name from here on loads a fresh instance
    // even though the old window is deleted only later.
    if (form == m_form2.data())
        m_form2 = nullptr;
    if (form == m_form1.data())
        m_form1 = nullptr;
    if (!m_form1 && !m_form2)
        emit noWindowLoaded();
}
