// The pins of the converting filters: an input pin that keeps the output's buffers in
// step with a new input connection and proposes the type it had when it reconnects, and
// an output pin that offers the input's own format before the catalogue.
#pragma once

#include "AudioCatalogue.h"
#include "mediatype.h"
#include "transforminputpin.h"
#include "transformoutputpin.h"

// Made by CConvertingFilter with a CConvertingOutputPin beside it.
class CConvertingInputPin : public CTransformInputPin
{
public:
    CConvertingInputPin(CTransformFilter* pFilter, HRESULT* phr);

    // [application thread, stopped] The base pin's, then the type is kept for
    // GetMediaType.
    HRESULT SetMediaType(const CMediaType* pmt) override;
    // [application thread, stopped] The base pin's. With the output connected, the
    // output's buffers are then sized again for the allocator upstream chose (the last
    // step of an input connection, so the input's type and buffers are both known); a
    // failure of that sizing is returned, which fails the input's connection.
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    // While the output is connected: the input type set last, at position 0, so that a
    // reconnection of the input under a connected output (the graph's Reconnect) is
    // offered the type the host connected before any other. Otherwise none.
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;

private:
    CMediaType m_mtLast;  // the type set last; written while stopped
};

// Made by CConvertingFilter; the asynchronous output pin derives from it.
class CConvertingOutputPin : public CTransformOutputPin
{
public:
    // pCatalogue: the filter's, living as long as the filter.
    CConvertingOutputPin(CTransformFilter* pFilter, const CAudioCatalogue* pCatalogue,
                         HRESULT* phr);

    // [application thread, stopped] The filter's GetMediaType (the accepted catalogue
    // formats in catalogue order), with one change: while the input is connected with a
    // format that is one of them and that CheckTransform pairs with itself, that format
    // comes first, as the input's own type, and is left out further on. The offers are
    // thus the same formats, as many, and a converter put into a graph that the platform
    // builds keeps the input's format where its processor can produce it, instead of
    // taking the first catalogue format it accepts.
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    // [application thread, stopped] Sizes the allocator in use again through
    // DecideBufferSize, keeping its alignment and prefix. S_OK while unconnected.
    HRESULT ResizeBuffers();

private:
    // The catalogue index brought forward as the input's type (above), or -1; runs the
    // catalogue's probe first.
    int InputIndex(const CMediaType& mtInput);

    const CAudioCatalogue* const m_pCatalogue;
};
