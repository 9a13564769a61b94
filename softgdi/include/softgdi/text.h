// placeholder, filled by the text layer
#pragma once
#include <softgdi/gdi.h>
