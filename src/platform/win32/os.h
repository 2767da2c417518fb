#pragma once
// windows.h for the backend's sources, without its min and max macros.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
