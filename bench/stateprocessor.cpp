// CStateProcessor: a state block copied out and in whole.
#include "stateprocessor.h"

#include <cstring>

// Holds a fixed-size block that GetState and SetState copy whole, and refuses a null pointer or a
// wrong length before touching anything. The start pattern makes neighbouring bytes differ.
CStateProcessor::CStateProcessor() : m_State(static_cast<size_t>(g_cbBenchState))
{
    for (size_t i = 0; i < m_State.size(); ++i) m_State[i] = static_cast<BYTE>(i * 7);
}

BOOL STDMETHODCALLTYPE CStateProcessor::GetState(BYTE* pState, LONG cbState)
{
    if (pState == nullptr || cbState != g_cbBenchState) return FALSE;
    std::memcpy(pState, m_State.data(), m_State.size());
    return TRUE;
}

BOOL STDMETHODCALLTYPE CStateProcessor::SetState(const BYTE* pState, LONG cbState)
{
    if (pState == nullptr || cbState != g_cbBenchState) return FALSE;
    std::memcpy(m_State.data(), pState, m_State.size());
    return TRUE;
}
