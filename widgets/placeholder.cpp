#include "widgets/placeholder.h"
