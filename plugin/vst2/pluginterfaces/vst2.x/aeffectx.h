// See aeffect.h beside this file: it includes the whole fst interface once.
#pragma once
#include "aeffect.h"
