// Shared set-up of the fuzz targets.
#include "fuzz_support.hpp"

#include <string>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "door/state.hpp"
#include "pc/dos.hpp"
#include "pc/machine.hpp"
#include "pc/runtime.hpp"

namespace fuzz {

void FreshProgram() {
    static bool started = false;
    if (!started) {
        pc::StartTestMachine();
        started = true;
    }
    pc::ResetRuntime();
    pc::SetHaltThrows(true);
    door::ResetDoorState();
    app::ResetAppState();
    app::ResetAppSettings();
}

void WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
    pc::DosFile file;
    pc::Assign(file, name);
    pc::Rewrite(file, 1);
    if (pc::IoResult() != 0) return;
    while (size > 0) {
        auto chunk = static_cast<std::uint16_t>(size > 32768 ? 32768 : size);
        pc::BlockWrite(file, data, chunk);
        data += chunk;
        size -= chunk;
    }
    pc::Close(file);
    pc::IoResult();
}



}  // namespace fuzz
