/*
 * Forwards the host's edit-controller calls to one wrapped controller and turns an exception into
 * a result code or a neutral value. A proxy comes into being through wrap, and only for an object
 * that answers as IEditController. It counts its own references apart from the controller's and
 * holds one reference to the controller until its destructor runs. A few calls check their
 * arguments first and answer kInvalidArgument without reaching the controller.
 */
#include "plugin/Vst3ControllerProxy.h"

#include "plugin/HostEntryGuard.h"
#include "plugin/Vst3Calls.h"

#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

// The reference gained by the query passes to the new proxy. The caller's own reference to the
// object is untouched and remains the caller's to release.
Vst3ControllerProxy* Vst3ControllerProxy::wrap (FUnknown* object)
{
    auto* controller = Vst3Calls::query<IEditController> (object);
    return controller == nullptr ? nullptr : new Vst3ControllerProxy (controller);
}

Vst3ControllerProxy::Vst3ControllerProxy (IEditController* c) : controller (c) {}

Vst3ControllerProxy::~Vst3ControllerProxy()
{
    controller->release();
}

// Each macro line returns from the method on a match, after adding a reference to the proxy. These
// three must be answered here: passed on, they would give the host the bare controller, whose
// calls skip the guards.
tresult PLUGIN_API Vst3ControllerProxy::queryInterface (const TUID iid, void** obj)
{
    QUERY_INTERFACE (iid, obj, FUnknown::iid, IEditController)
    QUERY_INTERFACE (iid, obj, IPluginBase::iid, IEditController)
    QUERY_INTERFACE (iid, obj, IEditController::iid, IEditController)
    // The controller's other interfaces (its connection with the component among them).
    return controller->queryInterface (iid, obj);
}

uint32 PLUGIN_API Vst3ControllerProxy::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3ControllerProxy::release()
{
    // The result uses the value this decrement gave, since the member is gone after the delete and
    // another thread may change it before.
    const auto left = --references;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API Vst3ControllerProxy::initialize (FUnknown* context)
{
    return Vst3Calls::guarded ([&] { return controller->initialize (context); });
}

tresult PLUGIN_API Vst3ControllerProxy::terminate()
{
    return Vst3Calls::guarded ([&] { return controller->terminate(); });
}

tresult PLUGIN_API Vst3ControllerProxy::setComponentState (IBStream* state)
{
    return Vst3Calls::guarded ([&] { return controller->setComponentState (state); });
}

tresult PLUGIN_API Vst3ControllerProxy::setState (IBStream* state)
{
    return Vst3Calls::guarded ([&] { return controller->setState (state); });
}

tresult PLUGIN_API Vst3ControllerProxy::getState (IBStream* state)
{
    return Vst3Calls::guarded ([&] { return controller->getState (state); });
}

// An exception gives a count of 0, which also makes getParameterInfo refuse every index.
int32 PLUGIN_API Vst3ControllerProxy::getParameterCount()
{
    return HostEntryGuard::call (int32 { 0 }, [&] { return controller->getParameterCount(); });
}

// With a count of 3, indices 0 to 2 are passed on, while -1 and 3 return kInvalidArgument and
// leave info untouched.
tresult PLUGIN_API Vst3ControllerProxy::getParameterInfo (int32 paramIndex, ParameterInfo& info)
{
    // An index outside the list is answered as the interface says, not with the SDK's exception.
    if (paramIndex < 0 || paramIndex >= getParameterCount())
        return kInvalidArgument;
    return Vst3Calls::guarded ([&] { return controller->getParameterInfo (paramIndex, info); });
}

tresult PLUGIN_API Vst3ControllerProxy::getParamStringByValue (ParamID id, ParamValue valueNormalized, String128 string)
{
    return Vst3Calls::guarded ([&] { return controller->getParamStringByValue (id, valueNormalized, string); });
}

tresult PLUGIN_API Vst3ControllerProxy::getParamValueByString (ParamID id, TChar* string, ParamValue& valueNormalized)
{
    if (string == nullptr)
        return kInvalidArgument;
    return Vst3Calls::guarded ([&] { return controller->getParamValueByString (id, string, valueNormalized); });
}

ParamValue PLUGIN_API Vst3ControllerProxy::normalizedParamToPlain (ParamID id, ParamValue valueNormalized)
{
    // A plain value has no room for an error code, so the caller cannot tell this 0.0 from a real
    // one.
    return HostEntryGuard::call (ParamValue { 0.0 }, [&] { return controller->normalizedParamToPlain (id, valueNormalized); });
}

ParamValue PLUGIN_API Vst3ControllerProxy::plainParamToNormalized (ParamID id, ParamValue plainValue)
{
    return HostEntryGuard::call (ParamValue { 0.0 }, [&] { return controller->plainParamToNormalized (id, plainValue); });
}

ParamValue PLUGIN_API Vst3ControllerProxy::getParamNormalized (ParamID id)
{
    return HostEntryGuard::call (ParamValue { 0.0 }, [&] { return controller->getParamNormalized (id); });
}

// NaN and both infinities are refused. A finite value outside 0 to 1 is passed on unchanged.
tresult PLUGIN_API Vst3ControllerProxy::setParamNormalized (ParamID id, ParamValue value)
{
    // A value that is no number would be kept and shown; the processor keeps its last value too.
    if (! std::isfinite (value))
        return kInvalidArgument;
    return Vst3Calls::guarded ([&] { return controller->setParamNormalized (id, value); });
}

tresult PLUGIN_API Vst3ControllerProxy::setComponentHandler (IComponentHandler* handler)
{
    return Vst3Calls::guarded ([&] { return controller->setComponentHandler (handler); });
}

IPlugView* PLUGIN_API Vst3ControllerProxy::createView (FIDString name)
{
    // The view goes to the host unwrapped, so later calls on it do not pass through this proxy.
    return HostEntryGuard::call (static_cast<IPlugView*> (nullptr), [&] { return controller->createView (name); });
}
