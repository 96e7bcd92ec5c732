// The message box: a framed window with a title, a word-wrapped message with
// highlights, one or two buttons by kind, scrolling, keys and mouse.
#pragma once
#include <string>
#include <vector>

namespace zob {

// kind 0 Message (no buttons), 1 Note (Ok), 2 Caution (Ok, Cancel),
// 3 Warning (Continue, Stop), 4 Attention (Yes, No). row, col, width and
// text are written back. Returns -1 for the left button or Enter, else 0.
int Inform(int& row, int& col, int& width, int& kind, int& mouse, int& sound, std::string& text);

// The same with values for callers that do not want them back.
int InformBox(int row, int col, int width, int kind, int mouse, int sound, std::string text);

// The word wrap alone: lines with their "|" markers; consumes text.
std::vector<std::string> WrapMessage(std::string& text, int width);

}  // namespace zob
