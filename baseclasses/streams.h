// The base classes in one include, with the platform's DirectShow headers.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <dshow.h>
#include <mmreg.h>

#include "combase.h"
#include "classfactory.h"
#include "critsec.h"
#include "mediatype.h"
#include "mediasample.h"
#include "memallocator.h"
#include "setup.h"
#include "basefilter.h"
#include "basepin.h"
#include "baseinputpin.h"
#include "baseoutputpin.h"
#include "enumpins.h"
#include "enummediatypes.h"
#include "seekingpassthru.h"
#include "transformfilter.h"
#include "transforminputpin.h"
#include "transformoutputpin.h"
#include "transinplacefilter.h"
#include "transinplaceinputpin.h"
#include "transinplaceoutputpin.h"
#include "persiststream.h"
