// placeholder, filled by the files layer
#pragma once
#include <softgdi/gdi.h>
