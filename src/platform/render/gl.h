// The one place GL ES 3.0 declarations come from (inside sw_render only).
#pragma once
#include <GLES3/gl3.h>
