// The PCM media types live with the shared test scaffolding.
#pragma once

#include "PcmTypes.h"
