// Dialog templates of the wrapper's tests, in the test program's own resources.
#pragma once

#define IDD_PAGE_300X200 101  // client area 300 x 200 pixels with the dialog font here
#define IDD_PAGE_MISSING 999  // no such template
#define IDC_PAGE_LABEL 1001
