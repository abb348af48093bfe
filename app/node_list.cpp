// Stand-in until the node list is built.
#include "app/node_list.hpp"

#include "door/output.hpp"

namespace app {

std::array<NodeView, kNodeSlots> nodeViews;

void DrawNodeList(bool) {}
void WriteClassColoured(std::uint8_t column, std::uint8_t row, std::string_view text) {
    door::WriteAt(column, row, text);
}
void WriteField(std::uint8_t column, std::uint8_t row, std::string_view text, std::uint8_t) {
    door::WriteAt(column, row, text);
}
void ApplySemaphores(std::uint8_t) {}

}  // namespace app
