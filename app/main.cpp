// QUELLIX: who's online on the BBS, run as a door on one node.
#include "app/app_state.hpp"
#include "app/menu.hpp"
#include "app/usage.hpp"
#include "pc/start.hpp"

int main(int argc, char** argv) {
    if (app::AnswerUsageQuestion(argc, argv)) return 0;
    pc::StartMachine(argc, argv);
    app::RunQuellix();
}
