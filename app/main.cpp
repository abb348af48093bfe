// QUELLIX: who's online on the BBS, run as a door on one node.
#include "app/app_state.hpp"
#include "app/menu.hpp"
#include "pc/machine/machine.hpp"

int main(int argc, char** argv) {
    pc::StartMachine(argc, argv);
    app::RunQuellix();
}
