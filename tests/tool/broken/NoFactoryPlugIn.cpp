// A plug-in DLL built with dshowproxy_add_plugin whose initialisation adds no factory: the
// host must say so instead of listing no classes as a success.
#include "ActiveMovieManager.h"
