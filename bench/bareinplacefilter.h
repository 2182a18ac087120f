// Pass-through in-place filter straight on the base classes: the floor of a wrapped
// in-place filter in a graph.
#pragma once

#include "streams.h"

class CBareInPlaceFilter : public CTransInPlaceFilter
{
public:
    explicit CBareInPlaceFilter(HRESULT* phr);

    // Audio with a wave format block, as the wrapper accepts.
    HRESULT CheckInputType(const CMediaType* pmt) override;
    using CTransInPlaceFilter::Transform;
    // Leaves the sample as it is.
    HRESULT Transform(IMediaSample* pSample) override;
};
