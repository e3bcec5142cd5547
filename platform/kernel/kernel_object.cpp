/*
 * Turns a handle back into its kernel object and lets that object decide how it is closed.
 */
#include "platform/kernel/kernel_object.h"

BOOL CloseHandle(HANDLE h)
{
    LKernelObject* pObject = LKernelObject::FromHandle(h);
    if (pObject == nullptr)
        return FALSE;
    pObject->CloseFromHandle();
    return TRUE;
}
