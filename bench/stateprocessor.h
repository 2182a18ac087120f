// Processor with a 1 MiB state block that GetState and SetState copy whole, as a plug-in
// with a large state (a sample bank, an impulse response) does: the persistence figure.
#pragma once

#include <vector>

#include "benchprocessor.h"

const LONG g_cbBenchState = 1 << 20;

class CStateProcessor : public CBenchProcessor
{
public:
    CStateProcessor();

    LONG STDMETHODCALLTYPE GetStateSize() override { return g_cbBenchState; }
    BOOL STDMETHODCALLTYPE GetState(BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE SetState(const BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE*, LONG) override { return TRUE; }

private:
    std::vector<BYTE> m_State;
};
