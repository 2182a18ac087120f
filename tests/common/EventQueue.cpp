// Emptying a filter graph's event queue.
#include "EventQueue.h"

LONG DrainEvents(IMediaEvent* pEvent, long lEventCode)
{
    LONG cFound = 0;
    long lCode = 0;
    LONG_PTR lParam1 = 0;
    LONG_PTR lParam2 = 0;
    while (pEvent->GetEvent(&lCode, &lParam1, &lParam2, 0) == S_OK)
    {
        if (lCode == lEventCode) cFound++;
        // Some events carry BSTRs or counted interfaces in their parameters, so each one taken is
        // freed, matching or not.
        pEvent->FreeEventParams(lCode, lParam1, lParam2);
    }
    return cFound;
}
