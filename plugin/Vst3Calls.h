#pragma once

#include "plugin/HostEntryGuard.h"

#include <pluginterfaces/base/funknown.h>

/** What the VST3 proxies share about calling into the wrapped client. */
struct Vst3Calls final
{
    /** The call, or kInternalError should it throw. */
    template <typename Call>
    static Steinberg::tresult guarded (Call&& call) noexcept
    {
        return HostEntryGuard::call (Steinberg::tresult { Steinberg::kInternalError }, call);
    }

    /** The object's Interface with a reference taken, or nullptr where it has none. */
    template <typename Interface>
    static Interface* query (Steinberg::FUnknown* object)
    {
        void* found = nullptr;
        if (object == nullptr || object->queryInterface (Interface::iid, &found) != Steinberg::kResultOk || found == nullptr)
            return nullptr;
        return static_cast<Interface*> (found);
    }
};
