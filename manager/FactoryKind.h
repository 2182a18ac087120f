// Kind code of a registered factory: which wrapper its objects get and, for soft
// synths, which host key registration writes.
#pragma once

#include <cstdint>

enum FactoryKind : int32_t
{
    FK_INPLACE = 0,   // IInPlaceFactory, in-place filter
    FK_BUFTOBUF = 1,  // IBufToBufFactory, buffer-to-buffer filter
    FK_ASYNC = 2,     // IAsyncFactory, asynchronous filter
    FK_SYNTH = 3,     // ISynthFactory, in-place filter under the soft-synth host key
    FK_PROPPAGE = 4,  // IPropPageFactory, property page
};
