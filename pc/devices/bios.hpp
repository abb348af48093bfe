// The PC's video BIOS (INT 10h: video mode, cursor shape, EGA and VGA
// information, font information) and the BIOS equipment list (INT 11h), for
// the video adapter that QUELLIX_VIDEO names: vga (the default), ega, cga or
// mono.
#pragma once

#include <cstdint>

namespace pc {

enum class VideoAdapter : std::uint8_t { kVga, kEga, kCga, kMono };

// Installs INT 10h and INT 11h for the adapter named by QUELLIX_VIDEO (an
// unknown name is a VGA); a monochrome adapter starts in mode 7. The machine
// start-up and the test machine call it.
void InstallBiosServices();
// The adapter, as the setting names it; the video mode follows it (7 on
// the monochrome adapter, 3 on the others).
void SetVideoAdapter(VideoAdapter adapter);
// The adapter that a value of QUELLIX_VIDEO names (letter case ignored).
VideoAdapter VideoAdapterNamed(const char* name);

}  // namespace pc
