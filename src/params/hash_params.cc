#include "params/hash_params.h"
