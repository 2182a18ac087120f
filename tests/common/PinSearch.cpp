// Finding a filter's pins through its public pin enumerator.
#include "PinSearch.h"

IPin* FindPinByDirection(IBaseFilter* pFilter, PIN_DIRECTION dir)
{
    IEnumPins* pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return nullptr;
    IPin* pFound = nullptr;
    IPin* pPin = nullptr;
    // Next hands over a counted pin: a match keeps that reference for the caller and ends the
    // loop, while another pin is released before the next is fetched.
    while (!pFound && pEnum->Next(1, &pPin, nullptr) == S_OK)
    {
        PIN_DIRECTION pinDir = PINDIR_INPUT;
        if (SUCCEEDED(pPin->QueryDirection(&pinDir)) && pinDir == dir)
            pFound = pPin;
        else
            pPin->Release();
    }
    pEnum->Release();
    return pFound;
}
