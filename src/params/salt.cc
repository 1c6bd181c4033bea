#include "params/salt.h"
