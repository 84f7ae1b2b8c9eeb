// JUCE's VST2 wrapper (and its VST2 hosting, used by our host test) include this path; Debian's fst
// header is the free re-implementation we build against.
//
// fst declares the speaker arrangement with an open-ended speaker array, but JUCE sizes a copy as
// the record plus eight speakers, as the original interface lays it out; with fst's size it would
// write past its allocation whenever a host asks for the speaker arrangement. So the record is
// declared here with its eight speakers; the fields and their offsets are fst's.
#pragma once
#define VstSpeakerArrangement OrvantineFstSpeakerArrangement
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};
