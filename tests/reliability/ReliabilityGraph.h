// The fixture of the stress tests: source -> plug-in filter -> sink in the platform's
// filter graph, every call into the graph under the watchdog. The filter is in-place
// unless m_pKind names another kind; an asynchronous processor delivers from a thread of
// its own (CAsyncDeliverer).
#pragma once

#include <control.h>

#include <memory>

#include "AsyncDeliverer.h"

#include "FilterTestSupport.h"
#include "ProcessingStory.h"
#include "PushSource.h"
#include "RecordingSink.h"
#include "Watchdog.h"

class ReliabilityTest : public FilterTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a graph, the filter of m_pKind around the factory's next processor and the
    // test filters, adds all three and connects them.
    void BuildGraph();
    // Stops the graph, ends the delivery thread, then drops every reference: each object
    // must go with its last.
    void ReleaseGraph();
    // The filter under test, whatever its kind (null before BuildGraph).
    IBaseFilter* FilterUnderTest();

    // Stop, Pause or Run through IMediaControl; GetState waiting at most 10 s.
    HRESULT ChangeState(OAFilterState eTarget);
    HRESULT GetState(OAFilterState* peState);
    // A seek on the source's output pin, which flushes while the filter is active.
    HRESULT SeekSourceTo(LONGLONG llPosition);
    // Takes every queued graph event; returns how many were EC_ERRORABORT.
    LONG DrainErrors();

    CInPlaceFactoryDouble m_Factory{kClsidTestFilter, L"Stressed filter"};
    CPushSource::Config m_SourceConfig;
    CRecordingSink::Config m_SinkConfig;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaEvent* m_pEvents = nullptr;
    const WrapperKind* m_pKind = &kInPlaceKind;
    CInPlaceFilterProbe* m_pFilter = nullptr;       // the in-place kind's filter
    CWrapperProbe* m_pConverting = nullptr;         // another kind's filter
    std::unique_ptr<CAsyncDeliverer> m_pDeliverer;  // the asynchronous kind's thread
    CProcessorDouble* m_pProcessor = nullptr;       // the factory's; lives while m_pFilter does
    CPushSource* m_pSource = nullptr;
    CRecordingSink* m_pSink = nullptr;
};

// The stress suites run for every kind of filter: the sink takes only the source's format,
// so a converting filter's output is its input's format.
class ReliabilityKindTest : public ReliabilityTest,
                            public ::testing::WithParamInterface<WrapperKind>
{
protected:
    void SetUp() override;
};

// The sink's events in order, with a fault for every sample between a BeginFlush and its
// EndFlush.
std::vector<std::string> SamplesInsideFlushes(const std::vector<CRecordingSink::Event>& events);
