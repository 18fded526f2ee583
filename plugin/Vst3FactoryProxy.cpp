#include "plugin/Vst3FactoryProxy.h"

#include "plugin/HostEntryGuard.h"
#include "plugin/Vst3ComponentProxy.h"
#include "plugin/Vst3ControllerProxy.h"

#include <cstring>

using namespace Steinberg;

// The framework's VST3 entry point, renamed where it is compiled (plugin/CMakeLists.txt).
extern "C" IPluginFactory* PLUGIN_API glowstageFrameworkPluginFactory();

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return Vst3FactoryProxy::wrap (glowstageFrameworkPluginFactory());
}

namespace
{
template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk && result != nullptr)
        return static_cast<Interface*> (result);
    return nullptr;
}

/** Calls one of the inner factory's later interfaces, which it may not have. */
template <typename Interface, typename Call>
tresult callOn (FUnknown* object, Call&& call)
{
    auto* found = queryFrom<Interface> (object);
    if (found == nullptr)
        return kNotImplemented;
    const auto result = call (*found);
    found->release();
    return result;
}
} // namespace

IPluginFactory* Vst3FactoryProxy::wrap (IPluginFactory* frameworkFactory)
{
    if (frameworkFactory == nullptr)
        return nullptr;
    // The framework makes its factory once and counts the references to it; after the last
    // release it makes a new one, which this object then stands for.
    static Vst3FactoryProxy proxy;
    proxy.inner = frameworkFactory;
    return &proxy;
}

tresult PLUGIN_API Vst3FactoryProxy::queryInterface (const TUID iid, void** obj)
{
    QUERY_INTERFACE (iid, obj, FUnknown::iid, IPluginFactory)
    QUERY_INTERFACE (iid, obj, IPluginFactory::iid, IPluginFactory)
    if (auto* second = queryFrom<IPluginFactory2> (inner))
    {
        second->release();
        QUERY_INTERFACE (iid, obj, IPluginFactory2::iid, IPluginFactory2)
    }
    if (auto* third = queryFrom<IPluginFactory3> (inner))
    {
        third->release();
        QUERY_INTERFACE (iid, obj, IPluginFactory3::iid, IPluginFactory3)
    }
    *obj = nullptr;
    return kNoInterface;
}

// clang-format off
uint32 PLUGIN_API Vst3FactoryProxy::addRef()  { return inner->addRef(); }
uint32 PLUGIN_API Vst3FactoryProxy::release() { return inner->release(); }

tresult PLUGIN_API Vst3FactoryProxy::getFactoryInfo (PFactoryInfo* info) { return inner->getFactoryInfo (info); }
int32 PLUGIN_API Vst3FactoryProxy::countClasses()                         { return inner->countClasses(); }
// clang-format on

tresult PLUGIN_API Vst3FactoryProxy::getClassInfo (int32 index, PClassInfo* info)
{
    return inner->getClassInfo (index, info);
}

tresult PLUGIN_API Vst3FactoryProxy::getClassInfo2 (int32 index, PClassInfo2* info)
{
    return callOn<IPluginFactory2> (inner, [&] (IPluginFactory2& factory) { return factory.getClassInfo2 (index, info); });
}

tresult PLUGIN_API Vst3FactoryProxy::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
    return callOn<IPluginFactory3> (inner, [&] (IPluginFactory3& factory) { return factory.getClassInfoUnicode (index, info); });
}

tresult PLUGIN_API Vst3FactoryProxy::setHostContext (FUnknown* context)
{
    return callOn<IPluginFactory3> (inner, [&] (IPluginFactory3& factory) { return factory.setHostContext (context); });
}

tresult PLUGIN_API Vst3FactoryProxy::createInstance (FIDString cid, FIDString iid, void** obj)
{
    if (obj == nullptr || cid == nullptr || iid == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    return HostEntryGuard::call (tresult { kOutOfMemory }, [&] { return create (cid, iid, obj); });
}

tresult Vst3FactoryProxy::create (FIDString cid, FIDString iid, void** obj)
{
    void* created = nullptr;
    const auto result = inner->createInstance (cid, FUnknown::iid.toTUID(), &created);
    if (result != kResultOk || created == nullptr)
    {
        *obj = nullptr;
        return result == kResultOk ? kNoInterface : result;
    }
    auto* object = static_cast<FUnknown*> (created);
    // The audio component and the edit controller are wrapped; anything else passes unchanged.
    FUnknown* handedOut = object;
    if (auto* proxy = Vst3ComponentProxy::wrap (object))
    {
        object->release();
        handedOut = static_cast<Vst::IComponent*> (proxy);
    }
    else if (auto* controllerProxy = Vst3ControllerProxy::wrap (object))
    {
        object->release();
        handedOut = static_cast<Vst::IEditController*> (controllerProxy);
    }
    TUID wanted;
    std::memcpy (wanted, iid, sizeof (TUID));
    const auto answer = handedOut->queryInterface (wanted, obj);
    handedOut->release();
    return answer;
}
