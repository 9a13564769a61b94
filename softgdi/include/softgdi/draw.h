// placeholder, filled by the draw layer
#pragma once
#include <softgdi/gdi.h>
