// Reference-counted in-place processor for the benchmarks: accepts 16-bit PCM, keeps
// no state and no tail; derived classes supply ProcessInPlace.
#pragma once

#include "ActiveMovieManager.h"

class CBenchProcessor : public IInPlaceProcessor
{
public:
    CBenchProcessor();
    virtual ~CBenchProcessor();

    CBenchProcessor(const CBenchProcessor&) = delete;
    CBenchProcessor& operator=(const CBenchProcessor&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
    LONG STDMETHODCALLTYPE GetStateSize() override { return 0; }
    BOOL STDMETHODCALLTYPE GetState(BYTE*, LONG) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetState(const BYTE*, LONG) override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE RenderTail(BYTE* pBuffer, LONG cFramesAvailable,
                                      LONG* pcFramesWritten) override;
    BOOL STDMETHODCALLTYPE StopProcessing() override { return TRUE; }

protected:
    WORD m_nChannels;  // of the format last set; 2 until then

private:
    volatile LONG m_cRef;
};
