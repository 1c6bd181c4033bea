#include "params/cpu_count.h"
