// Processor that does nothing, out of line so that no caller can see through it.
#include "nullprocessor.h"

BOOL STDMETHODCALLTYPE CNullProcessor::ProcessInPlace(BYTE*, LONG)
{
    return TRUE;
}
