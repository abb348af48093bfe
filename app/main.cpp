// QUELLIX: who's online on the BBS, run as a door on one node.
#include "app/app_state.hpp"
#include "app/menu.hpp"
#include "app/usage.hpp"
#include "app/who_report.hpp"
#include "pc/machine/machine.hpp"
#include "pc/start.hpp"

int main(int argc, char** argv) {
    if (app::AnswerUsageQuestion(argc, argv)) return 0;
    bool json = false;
    if (app::IsWhoRequest(argc, argv, json)) {
        // No caller and no console: only the program's name as command line.
        pc::StartMachine(1, argv, false);
        app::RunWhoReport(json);
    }
    pc::StartMachine(argc, argv);
    app::RunQuellix();
}
