// 32-bit VST2 hosts of old look for the entry point "main"; JUCE's wrapper exports it only when built
// with MSVC. Same entry, second name.
extern "C" void* VSTPluginMain (void* audioMaster);

extern "C" __declspec (dllexport) int main (void* audioMaster)
{
    return (int) (__INTPTR_TYPE__) VSTPluginMain (audioMaster);
}
