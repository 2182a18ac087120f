// Processor whose ProcessInPlace only returns success: isolates the cost of the path.
#pragma once

#include "benchprocessor.h"

class CNullProcessor : public CBenchProcessor
{
public:
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override;
};
