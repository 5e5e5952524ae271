// How the stand-in factory library makes and takes back the stand-in start-up component.
#pragma once

#include "abi/ComponentAbi.h"

extern "C"
{
    // Makes the start-up component, or null for an id it does not know.
    typedef IStartComponent* (*KickoffCreateComponentFn)(int componentId);
    // Destroys a component made by KickoffCreateComponent.
    typedef void (*KickoffDestroyComponentFn)(IStartComponent* component);
}
