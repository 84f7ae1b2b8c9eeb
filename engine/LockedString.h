#pragma once

#include "engine/RankedLock.h"

#include <juce_core/juce_core.h>

// A string that any thread may read while another replaces it: a host asks for a name from its
// message thread, and some hosts from the audio thread, while a load writes it. Each access holds
// the lock for a copy or a swap only, never across other work, so a reader never waits longer than
// that; a replaced string is let go outside the lock.
class LockedString
{
public:
    LockedString() = default;

    LockedString& operator= (juce::String newValue)
    {
        {
            const RankedLock::ScopedLockType sl (lock);
            std::swap (value, newValue);
        }
        return *this;
    }

    juce::String get() const
    {
        const RankedLock::ScopedLockType sl (lock);
        return value;
    }
    operator juce::String() const { return get(); }

    bool isEmpty() const { return get().isEmpty(); }
    bool isNotEmpty() const { return ! isEmpty(); }
    friend bool operator== (const LockedString& a, const juce::String& b) { return a.get() == b; }
    friend bool operator== (const LockedString& a, const char* b) { return a.get() == b; }
    friend bool operator!= (const LockedString& a, const juce::String& b) { return ! (a == b); }
    friend bool operator!= (const LockedString& a, const char* b) { return ! (a == b); }

private:
    RankedLock lock { LockRank::sharedString, "a shared string's lock" };
    juce::String value;

    JUCE_DECLARE_NON_COPYABLE (LockedString)
};
