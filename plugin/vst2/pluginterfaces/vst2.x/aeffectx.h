// The VST2 wrapper includes this path; Debian's fst header is the free re-implementation we build against.
#pragma once
#include <pluginterfaces/fst/aeffectx.h>
