// The program's variables read through the ELF symbol table of the running
// test binary (/proc/self/exe), at their addresses in this process.
#include "pc/testing/state_snapshot.hpp"

#include <cxxabi.h>
#include <elf.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace pc {
namespace {

// Copies the bytes of the program's writable variables into a map keyed by name, and compares two
// such maps. A snapshot reads the section headers and symbol table from the executable's file,
// filters the object symbols by section, source file and namespace, then copies each one's bytes
// from live memory at the symbol's value plus the load bias. A binary without a symbol table gives
// an empty snapshot.
constexpr std::string_view kProgramNamespaces[] = {"pc::", "door::", "comm::", "dropfile::", "termination::",
                                                   "app::"};
// The test support's files that keep state of their own.
constexpr std::string_view kTestSupportFiles[] = {"test_machine.cpp", "service_log.cpp"};

std::string Demangled(const char* name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && text != nullptr ? text : name;
    // The demangler allocates its result with malloc, so it is freed here once copied; after a
    // failure the pointer is null and free does nothing.
    std::free(text);
    return result;
}

bool OfTheProgram(const std::string& name) {
    for (std::string_view space : kProgramNamespaces)
        if (name.compare(0, space.size(), space) == 0) return true;
    return false;
}

// A static inside a function: its name goes on after the function's
// parameter list.
bool InsideAFunction(std::string name) {
    const std::string_view kAnonymous = "(anonymous namespace)";
    // The marker itself ends in a parenthesis, so "pc::(anonymous namespace)::logged" would match
    // ")::" and pass for a function's static. With the marker erased it reads "pc::::logged" and
    // is kept.
    for (std::size_t at; (at = name.find(kAnonymous)) != std::string::npos;) name.erase(at, kAnonymous.size());
    return name.find(")::") != std::string::npos || name.find(") const::") != std::string::npos;
}

bool TestsOwn(std::string_view file) {
    if (file.size() >= 9 && file.substr(file.size() - 9) == "_test.cpp") return true;
    for (std::string_view own : kTestSupportFiles)
        if (file == own) return true;
    return false;
}

// Where the executable was loaded (0 unless it is position-independent).
ElfW(Addr) LoadBias() {
    ElfW(Addr) bias = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            *static_cast<ElfW(Addr)*>(data) = info->dlpi_addr;
            return 1;  // the first one is the executable
        },
        &bias);
    return bias;
}

}  // namespace

StateSnapshot SnapshotProgramState() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    StateSnapshot snapshot;
    if (image.size() < sizeof(Elf64_Ehdr)) return snapshot;
    const char* base = image.data();
    Elf64_Ehdr header;
    std::memcpy(&header, base, sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), base + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    const ElfW(Addr) bias = LoadBias();
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_SYMTAB) continue;
        const char* names = base + sections[table.sh_link].sh_offset;
        const std::size_t count = table.sh_size / sizeof(Elf64_Sym);
        std::string_view file;
        for (std::size_t i = 0; i < count; ++i) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, base + table.sh_offset + i * sizeof symbol, sizeof symbol);
            const unsigned type = ELF64_ST_TYPE(symbol.st_info);
            // A file symbol comes ahead of the local symbols of its source file, so the last one
            // seen names their origin. Global symbols follow all the locals, which is why the file
            // is used for local ones alone.
            if (type == STT_FILE) file = names + symbol.st_name;
            // Reserved section indexes, such as that of absolute symbols, lie beyond the table and
            // must not index it.
            if (type != STT_OBJECT || symbol.st_size == 0 || symbol.st_shndx >= sections.size()) continue;
            const Elf64_Shdr& home = sections[symbol.st_shndx];
            // Read-only data cannot change between snapshots, and the value of a thread-local
            // symbol is an offset into its TLS block, not an address.
            if ((home.sh_flags & SHF_WRITE) == 0 || (home.sh_flags & SHF_TLS) != 0) continue;
            const bool local = ELF64_ST_BIND(symbol.st_info) == STB_LOCAL;
            if (local && TestsOwn(file)) continue;
            std::string name = Demangled(names + symbol.st_name);
            if (!OfTheProgram(name) || InsideAFunction(name)) continue;
            // Two source files may each have a local variable of the same name; the file name
            // keeps their entries apart.
            if (local) name += " (" + std::string(file) + ")";
            const auto* bytes = reinterpret_cast<const unsigned char*>(bias + symbol.st_value);
            snapshot[name].assign(bytes, bytes + symbol.st_size);
        }
    }
    return snapshot;
}

std::vector<std::string> ChangedVariables(const StateSnapshot& before, const StateSnapshot& after) {
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : after) {
        auto was = before.find(name);
        // A variable found just in the later snapshot counts as changed; one found just in the
        // earlier is not reported.
        if (was == before.end() || was->second != bytes) changed.push_back(name);
    }
    return changed;
}

}  // namespace pc
