#include "core/Models.h"
