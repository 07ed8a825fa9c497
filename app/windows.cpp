#include "windows.h"

#include "form.h"

#include <QCoreApplication>

#include <algorithm>

Windows &Windows::instance()
{
    static Windows windows;
    return windows;
}

Form *Windows::load(const QMetaObject *kind, Form *(*create)())
{
    QPointer<Form> &slot = m_slots[kind];
    if (!slot) {
        Form *form = create();
        // Form_Load's failure goes to whoever used the name; a window whose load failed is not
        // loaded, so its slot stays empty.
        try {
            form->Form_Load();
        } catch (...) {
            delete form;
            throw;
        }
        connect(form, &Form::unloaded, this, &Windows::onUnloaded);
        slot = form;
    }
    return slot;
}

bool Windows::loaded(const QMetaObject *kind) const
{
    const auto slot = m_slots.find(kind);
    return slot != m_slots.end() && slot->second;
}

void Windows::unloadAll()
{
    for (const auto &slot : instance().m_slots) {
        if (Form *form = slot.second)
            form->Unload();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Windows::onUnloaded(Form *form)
{
    // The slot empties at once, so a use of the name from here on loads a fresh instance
    // even though the old window is deleted only later.
    for (auto &slot : m_slots) {
        if (slot.second == form)
            slot.second = nullptr;
    }
    const bool anyLoaded = std::any_of(m_slots.begin(), m_slots.end(),
                                       [](const auto &slot) { return !slot.second.isNull(); });
    if (!anyLoaded)
        emit noWindowLoaded();
}
