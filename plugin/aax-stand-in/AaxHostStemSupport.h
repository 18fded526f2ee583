#pragma once

#include <cstdint>
#include <optional>

/** The host's answer on which stem formats it supports, as it gives it during the effect
    description. Hosts that give none are described by a null pointer instead. */
class AaxHostStemSupport
{
public:
    virtual ~AaxHostStemSupport() = default;

    /** True or false where the host answers for this format, nothing where it does not. */
    virtual std::optional<bool> supportsStemFormat (uint32_t stemCode) const = 0;
};
