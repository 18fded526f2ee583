#pragma once

#include <pluginterfaces/base/ipluginbase.h>

/** The factory a VST3 host gets from the bundle: the framework's, except that each audio
    component it creates comes wrapped in a Vst3ComponentProxy. One object for the life of the
    module; its reference count is the framework factory's. */
class Vst3FactoryProxy final : public Steinberg::IPluginFactory3
{
public:
    /** Takes the reference the framework's entry point handed out. */
    static Steinberg::IPluginFactory* wrap (Steinberg::IPluginFactory* frameworkFactory);

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj) override;
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;

private:
    Steinberg::tresult create (Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj);

    Steinberg::IPluginFactory* inner = nullptr;
};
