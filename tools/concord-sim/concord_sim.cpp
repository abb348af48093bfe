// concord-sim: a simulated Concord BBS. It writes the node table nodes.dat,
// the user base userinfo.dat and the per-node activity files userdoes.N in
// the layouts the BBS uses, and while it runs it changes what the callers
// on its nodes do every few seconds: callers log in (first as "NN", then
// by name), download, read mail, enter doors, hang up; now and then a node
// goes down for maintenance. Every file is written under a temporary name
// and renamed into place, so a reader never sees half a file.
//
//   concord-sim [--dir DIR] [--nodes N] [--seed S] [--interval SECONDS]
//               [--door-node N[:NAME]]... [--once]
//
// --door-node N keeps node N's caller (SYSTEM MAINTENANCE, or the user NAME)
// in a door named QUELLIX, as when the door runs there (the demo pins the
// nodes it runs on). The package installs it as quellix-try-bbs.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <strings.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kNodeRecordSize = 194;
constexpr std::uint16_t kUserRecordSize = 400;
constexpr int kMaxNodes = 99;

enum Activity : std::uint8_t {
    kIdle = 0, kDownload, kUpload, kReading, kWriting, kChat, kDoor, kLogin, kQwk, kFileList
};

struct Person {
    const char* name;
    const char* handle;
    const char* location;
    std::uint16_t security;
    std::uint16_t speed;  // as the BBS stores it: 288 for 28800, 0 local
};

constexpr std::array<Person, 19> kPeople = {{
    {"ANNA BERG", "Annie", "Hamburg, DE", 50, 288},
    {"OTTO KRAUSE", "Captain Otto", "Kiel, DE", 30, 144},
    {"LENA VOSS", "Lenny", "Bremen, DE", 50, 144},
    {"JAN DEKKER", "Flying Dutchman", "Utrecht, NL", 40, 336},
    {"MARIA ROSSI", "Mia", "Bologna, IT", 30, 576},
    {"PETER HOLM", "Gizmo", "Aarhus, DK", 100, 288},
    {"SOFIE LARSEN", "Pixel", "Odense, DK", 30, 192},
    {"KARL WEBER", "Modem Karl", "Graz, AT", 20, 192},
    {"INES MARTIN", "Ines", "Lyon, FR", 50, 144},
    {"TOM BAKER", "The Doctor", "Leeds, UK", 30, 288},
    {"EVA NOVAK", "Eve", "Brno, CZ", 40, 336},
    {"PAUL MEYER", "Sparky", "Basel, CH", 30, 336},
    {"NINA HOFFMANN", "Nightowl", "Essen, DE", 50, 288},
    {"LARS OLSEN", "Viking", "Bergen, NO", 30, 144},
    {"CLARA SCHMIDT", "Clarity", "Leipzig, DE", 40, 192},
    {"FELIX WOLF", "Lone Wolf", "Mainz, DE", 30, 288},
    {"HUGO PETIT", "Le Petit", "Lille, FR", 20, 144},
    // Never a random caller: they come with --door-node (the demo's caller,
    // as its DOOR.SYS names him, and the sysop's local runs).
    {"KIM NEWCALLER", "kim", "Harbour Town", 110, 192},
    {"SYSTEM MAINTENANCE", "Sysop", "Sysop console", 255, 0},
}};
constexpr std::size_t kSysop = kPeople.size() - 1;
constexpr std::size_t kCallers = kPeople.size() - 2;  // the random callers come first

constexpr std::array<const char*, 6> kDoors = {"Tradewars 2002", "Legend of the Red Dragon", "Barren Realms Elite",
                                               "Usurper", "", "Global War"};
// What a door tells the other nodes through userdoes.N.
constexpr std::array<const char*, 4> kDoorDoings = {"Slaying the red dragon", "Trading on sector 42",
                                                    "Playing a hand of poker", "Conquering the galaxy"};

struct Node {
    bool hasCaller = false;
    bool named = false;  // past the login's "NN"
    bool down = false;
    bool pinned = false;
    std::size_t person = 0;
    Activity activity = kIdle;
    std::string door;
    std::string doing;  // userdoes.N line, empty for none
};

volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

void PutText(Bytes& record, std::size_t offset, std::size_t fieldSize, const std::string& text) {
    std::size_t length = std::min(text.size(), fieldSize - 1);
    record[offset] = static_cast<std::uint8_t>(length);
    std::memcpy(record.data() + offset + 1, text.data(), length);
}
void PutWord(Bytes& record, std::size_t offset, std::uint16_t value) {
    record[offset] = value & 0xFF;
    record[offset + 1] = value >> 8;
}
void PutLong(Bytes& record, std::size_t offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// Writes under a temporary name in the same directory, then renames.
bool WriteAtomically(const fs::path& path, const Bytes& bytes) {
    fs::path work = path;
    work += ".sim-" + std::to_string(getpid());
    {
        std::ofstream out(work, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    std::error_code error;
    fs::rename(work, path, error);
    if (error) {
        fs::remove(work, error);
        return false;
    }
    return true;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void WriteUsers(const fs::path& dir, std::mt19937& random) {
    Bytes all(10 + 500, 0);
    PutWord(all, 8, kUserRecordSize);
    const std::int32_t now = static_cast<std::int32_t>(std::time(nullptr));
    for (const Person& p : kPeople) {
        Bytes r(kUserRecordSize, 0);
        PutText(r, 4, 36, p.name);
        PutText(r, 40, 36, p.handle);
        PutText(r, 76, 36, p.location);
        const int day = 1 + static_cast<int>(random() % 28), month = 1 + static_cast<int>(random() % 12);
        const int year = 60 + static_cast<int>(random() % 40);
        PutWord(r, 144, static_cast<std::uint16_t>(day | (month << 5) | (year << 9)));
        PutWord(r, 165, p.security);
        const std::int32_t first = 631152000 + static_cast<std::int32_t>(random() % 300000000);  // 1990 onwards
        PutLong(r, 196, first);
        PutLong(r, 200, now - static_cast<std::int32_t>(random() % 864000));
        PutLong(r, 204, 1 + static_cast<std::int32_t>(random() % 2000));
        PutLong(r, 224, static_cast<std::int32_t>(random() % 50000));
        PutLong(r, 228, static_cast<std::int32_t>(random() % 300));
        PutLong(r, 232, static_cast<std::int32_t>(random() % 200000));
        PutLong(r, 236, static_cast<std::int32_t>(random() % 1500));
        all.insert(all.end(), r.begin(), r.end());
    }
    if (!WriteAtomically(dir / "userinfo.dat", all)) std::fprintf(stderr, "concord-sim: cannot write userinfo.dat\n");
}

void WriteNodes(const fs::path& dir, const std::vector<Node>& nodes) {
    Bytes all;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        Bytes r(kNodeRecordSize, 0);
        if (n.hasCaller) {
            const Person& p = kPeople[n.person];
            PutText(r, 0, 36, n.named ? p.name : "NN");
            PutText(r, 72, 26, p.location);
            PutWord(r, 98, p.speed);
            r[131] = n.activity;
            PutText(r, 132, 61, n.activity == kDoor ? n.door : "");
        }
        r[193] = n.down ? 1 : 0;
        all.insert(all.end(), r.begin(), r.end());

        // userdoes.N lives as long as the caller's door reports something.
        const fs::path does = dir / ("userdoes." + std::to_string(i + 1));
        std::error_code error;
        if (n.hasCaller && n.activity == kDoor && !n.doing.empty()) WriteAtomically(does, TextBytes(n.doing + "\r\n"));
        else fs::remove(does, error);
    }
    if (!WriteAtomically(dir / "nodes.dat", all)) std::fprintf(stderr, "concord-sim: cannot write nodes.dat\n");
}

bool PersonOnline(const std::vector<Node>& nodes, std::size_t person) {
    return std::any_of(nodes.begin(), nodes.end(), [&](const Node& n) { return n.hasCaller && n.person == person; });
}

// The user a --door-node NAME names (in any case), or nobody.
bool FindPerson(const std::string& name, std::size_t& person) {
    for (std::size_t i = 0; i < kPeople.size(); ++i) {
        if (strcasecmp(kPeople[i].name, name.c_str()) == 0) {
            person = i;
            return true;
        }
    }
    return false;
}

struct DoorNode {
    int node;
    std::size_t person;
};

void Pin(Node& node, std::size_t person) {
    node = Node{};
    node.pinned = true;
    node.hasCaller = true;
    node.named = true;
    node.person = person;
    node.activity = kDoor;
    node.door = "QUELLIX";
}

// One step of one node's life.
void Step(std::vector<Node>& nodes, std::size_t index, std::mt19937& random) {
    Node& n = nodes[index];
    if (n.pinned) return;
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    if (n.down) {
        if (chance(50)) n.down = false;
        return;
    }
    if (!n.hasCaller) {
        if (chance(5)) {
            n.down = true;
        } else if (chance(60)) {
            std::size_t person = random() % kCallers;
            for (std::size_t tries = 0; PersonOnline(nodes, person) && tries < kCallers; ++tries)
                person = (person + 1) % kCallers;
            if (PersonOnline(nodes, person)) return;
            n.hasCaller = true;
            n.named = false;
            n.person = person;
            n.activity = kLogin;
        }
        return;
    }
    if (!n.named) {
        n.named = true;  // the BBS now knows the caller's name; still logging in
        return;
    }
    if (n.activity != kLogin && chance(15)) {
        n = Node{};  // hang up
        return;
    }
    static constexpr std::array<Activity, 12> kChoices = {kIdle,  kDownload, kDownload, kUpload,  kReading, kReading,
                                                          kWriting, kChat,   kDoor,     kDoor,    kQwk,     kFileList};
    n.activity = kChoices[random() % kChoices.size()];
    n.doing.clear();
    n.door.clear();
    if (n.activity == kDoor) {
        n.door = kDoors[random() % kDoors.size()];
        if (chance(40)) n.doing = kDoorDoings[random() % kDoorDoings.size()];
    }
}

const char* programName = "concord-sim";

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: %s [--dir DIR] [--nodes N] [--seed S] [--interval SECONDS] [--door-node N[:NAME]]... "
                 "[--once]\n",
                 programName);
    std::exit(2);
}

// "N" or "N:NAME".
DoorNode ParseDoorNode(const std::string& value) {
    const std::size_t colon = value.find(':');
    DoorNode pinned{std::atoi(value.substr(0, colon).c_str()), kSysop};
    if (colon != std::string::npos && !FindPerson(value.substr(colon + 1), pinned.person)) {
        std::fprintf(stderr, "%s: --door-node %s: no such user\n", programName, value.c_str());
        std::exit(2);
    }
    return pinned;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = ".";
    int nodeCount = 6;
    unsigned seed = static_cast<unsigned>(std::time(nullptr));
    double interval = 3.0;
    bool once = false;
    std::vector<DoorNode> pinned;
    if (argc > 0) {
        const char* slash = std::strrchr(argv[0], '/');
        programName = slash != nullptr ? slash + 1 : argv[0];
    }
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage();
            return argv[++i];
        };
        if (arg == "--dir") dir = value();
        else if (arg == "--nodes") nodeCount = std::atoi(value().c_str());
        else if (arg == "--seed") seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
        else if (arg == "--interval") interval = std::atof(value().c_str());
        else if (arg == "--door-node") pinned.push_back(ParseDoorNode(value()));
        else if (arg == "--once") once = true;
        else Usage();
    }
    if (nodeCount < 1 || nodeCount > kMaxNodes || interval <= 0) Usage();
    std::error_code error;
    fs::create_directories(dir, error);

    std::mt19937 random(seed);
    std::vector<Node> nodes(static_cast<std::size_t>(nodeCount));
    // Start with a few callers already online.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (int s = 0; s < 4; ++s) Step(nodes, i, random);
    for (const DoorNode& p : pinned)
        if (p.node >= 1 && p.node <= nodeCount) Pin(nodes[static_cast<std::size_t>(p.node - 1)], p.person);

    WriteUsers(dir, random);
    WriteNodes(dir, nodes);
    if (once) return 0;

    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGHUP, OnSignal);
    const auto pause = static_cast<useconds_t>(interval * 1e6);
    while (!stopRequested) {
        usleep(pause);  // a signal ends the sleep early
        if (stopRequested) break;
        // One or two nodes change at each step.
        int changes = 1 + static_cast<int>(random() % 2);
        for (int c = 0; c < changes; ++c) Step(nodes, random() % nodes.size(), random);
        WriteNodes(dir, nodes);
    }
    return 0;
}
