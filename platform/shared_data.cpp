#include "platform/shared_data.h"

SharedData g_Shared;
