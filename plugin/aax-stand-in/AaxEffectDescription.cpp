#include "plugin/aax-stand-in/AaxEffectDescription.h"

int64_t AaxEffectDescription::Configuration::valueOf (int id, int64_t fallback) const
{
    for (const auto& property : properties)
        if (property.id == id)
            return property.value;

    return fallback;
}
