// Finding pins and connecting filters pin to pin in a filter graph.
#include "GraphPins.h"

#include <vfwmsgs.h>
#include <mmreg.h>

#include "ComPtr.h"

// Finds the first pin of a filter in a given direction, and builds on that lookup to connect
// filters, read the connected input format and test what an output pin offers. On a filter with
// several inputs or outputs the callers therefore work with the first one, connected or not. Media
// types obtained from pins are owned here: the format block and pUnk are released after use, and
// an enumerated type also needs its structure freed. A returned pin keeps the reference that Next
// gave it, while pins passed over are released.
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION eDirection, IPin** ppPin)
{
    *ppPin = nullptr;
    TComPtr<IEnumPins> pEnum;
    HRESULT hr = pFilter->EnumPins(pEnum.Out());
    if (FAILED(hr))
    {
        return hr;
    }
    IPin* pPin = nullptr;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK)
    {
        PIN_DIRECTION eThis = PINDIR_INPUT;
        if (SUCCEEDED(pPin->QueryDirection(&eThis)) && eThis == eDirection)
        {
            *ppPin = pPin;
            return S_OK;
        }
        pPin->Release();
    }
    return VFW_E_NOT_FOUND;
}

HRESULT ConnectFilters(IGraphBuilder* pGraph, IBaseFilter* pFrom, IBaseFilter* pTo,
                       const AM_MEDIA_TYPE* pmt)
{
    TComPtr<IPin> pOut;
    TComPtr<IPin> pIn;
    HRESULT hr = FindPin(pFrom, PINDIR_OUTPUT, pOut.Out());
    if (SUCCEEDED(hr))
    {
        hr = FindPin(pTo, PINDIR_INPUT, pIn.Out());
    }
    if (SUCCEEDED(hr))
    {
        hr = pGraph->ConnectDirect(pOut.Get(), pIn.Get(), pmt);
    }
    return hr;
}

HRESULT ConnectKeepingFormat(IGraphBuilder* pGraph, IBaseFilter* pPlugIn, IBaseFilter* pWriter)
{
    TComPtr<IPin> pIn;
    AM_MEDIA_TYPE mt = {};
    if (SUCCEEDED(FindPin(pPlugIn, PINDIR_INPUT, pIn.Out())) &&
        SUCCEEDED(pIn->ConnectionMediaType(&mt)))
    {
        // A refusal of the exact format is not final: control falls through to the call below
        // without a type, whose result the caller gets.
        const HRESULT hr = ConnectFilters(pGraph, pPlugIn, pWriter, &mt);
        CoTaskMemFree(mt.pbFormat);
        if (mt.pUnk != nullptr)
        {
            mt.pUnk->Release();
        }
        if (SUCCEEDED(hr))
        {
            return hr;
        }
    }
    return ConnectFilters(pGraph, pPlugIn, pWriter);
}

DWORD InputSampleRate(IBaseFilter* pFilter)
{
    TComPtr<IPin> pIn;
    AM_MEDIA_TYPE mt = {};
    if (FAILED(FindPin(pFilter, PINDIR_INPUT, pIn.Out())) || FAILED(pIn->ConnectionMediaType(&mt)))
    {
        return 0;
    }
    DWORD nRate = 0;
    // A block shorter than the 18 bytes of WAVEFORMATEX is not read and gives a rate of 0.
    if (mt.pbFormat != nullptr && mt.cbFormat >= sizeof(WAVEFORMATEX))
    {
        nRate = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec;
    }
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk != nullptr)
    {
        mt.pUnk->Release();
    }
    return nRate;
}

bool OffersMediaType(IBaseFilter* pFilter)
{
    TComPtr<IPin> pOut;
    TComPtr<IEnumMediaTypes> pEnum;
    if (FAILED(FindPin(pFilter, PINDIR_OUTPUT, pOut.Out())) ||
        FAILED(pOut->EnumMediaTypes(pEnum.Out())))
    {
        return false;
    }
    AM_MEDIA_TYPE* pmt = nullptr;
    // One type is enough for the answer, so the enumeration stops after it.
    if (pEnum->Next(1, &pmt, nullptr) != S_OK || pmt == nullptr)
    {
        return false;
    }
    CoTaskMemFree(pmt->pbFormat);
    if (pmt->pUnk != nullptr)
    {
        pmt->pUnk->Release();
    }
    CoTaskMemFree(pmt);
    return true;
}

SOfferedTypes JudgeOfferedTypes(IBaseFilter* pFrom, IBaseFilter* pTo)
{
    SOfferedTypes judged;
    TComPtr<IPin> pOut;
    TComPtr<IPin> pIn;
    TComPtr<IEnumMediaTypes> pEnum;
    if (FAILED(FindPin(pFrom, PINDIR_OUTPUT, pOut.Out())) ||
        FAILED(FindPin(pTo, PINDIR_INPUT, pIn.Out())) || FAILED(pOut->EnumMediaTypes(pEnum.Out())))
    {
        return judged;
    }
    AM_MEDIA_TYPE* pmt = nullptr;
    while (pEnum->Next(1, &pmt, nullptr) == S_OK && pmt != nullptr)
    {
        ++judged.m_cOffered;
        // QueryAccept refuses with S_FALSE, a success code, so the test is for S_OK itself. The
        // input pin is asked only after the output pin has agreed, which keeps m_cBothAccept <=
        // m_cSourceAccepts <= m_cOffered.
        if (pOut->QueryAccept(pmt) == S_OK)
        {
            ++judged.m_cSourceAccepts;
            if (pIn->QueryAccept(pmt) == S_OK) ++judged.m_cBothAccept;
        }
        CoTaskMemFree(pmt->pbFormat);
        if (pmt->pUnk != nullptr)
        {
            pmt->pUnk->Release();
        }
        CoTaskMemFree(pmt);
        pmt = nullptr;
    }
    return judged;
}
