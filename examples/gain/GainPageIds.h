// Resource identifiers of the gain example's page dialog.
#pragma once

#define IDD_GAIN_PAGE 200
#define IDC_GAIN_SLIDER 201
#define IDC_GAIN_EDIT 202
#define IDC_GAIN_RANGE_LOW 203
#define IDC_GAIN_RANGE_HIGH 204
#define IDC_GAIN_CAPTION 205
#define IDC_GAIN_EDIT_LABEL 206
