#include "clsFileGap.h"
