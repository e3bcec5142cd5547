/*
 * Keeps one error number per thread; each new thread starts at ERROR_SUCCESS.
 */
#include "platform/kernel/last_error.h"

namespace {
thread_local DWORD t_dwLastError = ERROR_SUCCESS;
}

DWORD GetLastError()
{
    return t_dwLastError;
}

void SetLastError(DWORD dwError)
{
    t_dwLastError = dwError;
}
