// In-place factory of the benchmarks: makes gain or null processors and remembers the
// last one, so that the benchmark can call the same object directly.
#pragma once

#include "ActiveMovieManager.h"

class CBenchFactory : public IInPlaceFactory
{
public:
    enum EKind
    {
        KIND_GAIN,
        KIND_NULL,
        KIND_STATE  // null processing, a 1 MiB state block
    };

    explicit CBenchFactory(EKind eKind);
    virtual ~CBenchFactory() = default;

    const CLSID* STDMETHODCALLTYPE GetClsid() override;
    const WCHAR* STDMETHODCALLTYPE GetName() override;
    IUnknown* STDMETHODCALLTYPE CreateInstance() override;

    const WCHAR* STDMETHODCALLTYPE GetDescription() override { return nullptr; }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override { return nullptr; }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override { return 0; }

    // The processor CreateInstance made last; borrowed, valid while its filter lives.
    IInPlaceProcessor* LastProcessor() const { return m_pLast; }

private:
    EKind m_eKind;
    IInPlaceProcessor* m_pLast;
};
